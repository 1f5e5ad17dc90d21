#!/usr/bin/env python3
"""Checks the download as a player gets it: the module's imports, exports and
version resource, and what the zip holds."""
import struct
import sys
import zipfile

ALLOWED_IMPORTS = {"kernel32.dll", "user32.dll", "msvcrt.dll"}


class Pe:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "not a PE image"
        machine, sections, _, _, _, optional_size, characteristics = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
        self.machine = machine
        self.is_dll = bool(characteristics & 0x2000)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + 96
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, va, rawsize, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0"), va, max(vsize, rawsize), raw))

    def offset(self, rva):
        for _, va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError(f"rva {rva:#x} outside every section")

    def c_string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        rva, size = self.directories[1]
        names = []
        entry = self.offset(rva)
        while True:
            fields = struct.unpack_from("<IIIII", self.data, entry)
            if fields[3] == 0:
                return names
            names.append(self.c_string(fields[3]))
            entry += 20

    def exported_count(self):
        rva, size = self.directories[0]
        if rva == 0:
            return 0
        functions, names = struct.unpack_from("<II", self.data, self.offset(rva) + 20)
        return functions + names

    def has_section(self, wanted):
        return any(name == wanted for name, *_ in self.sections)


def main(module_path, zip_path, version, cfg_path, overlay_path):
    failures = []
    passed = 0

    def check(condition, what):
        nonlocal passed
        if condition:
            passed += 1
        else:
            failures.append(what)
            print(f"FAILED: {what}")

    data = open(module_path, "rb").read()
    pe = Pe(data)
    check(pe.machine == 0x14C and pe.magic == 0x10B and pe.is_dll, "a 32-bit x86 DLL")
    imports = pe.imports()
    check({name.lower() for name in imports} <= ALLOWED_IMPORTS,
          f"imports only KERNEL32, USER32 and msvcrt (has {imports})")
    check(pe.exported_count() == 0, "exports nothing")
    check(pe.has_section(b".rsrc"), "has a resource section")
    for text in ("ProductName", "TuneBridge", "FileDescription", version):
        check(text.encode("utf-16-le") in data, f"version resource holds {text!r}")

    with zipfile.ZipFile(zip_path) as archive:
        names = sorted(archive.namelist())
        check(names == ["README.txt", "overlay.html", "tunebridge.asi", "tunebridge.cfg"],
              f"the zip holds the module, its settings, the README and the overlay (has {names})")
        if "tunebridge.asi" in names:
            check(archive.read("tunebridge.asi") == data, "the zip's module is the built one")
        if "tunebridge.cfg" in names:
            check(archive.read("tunebridge.cfg") == open(cfg_path, "rb").read(),
                  "the zip's settings file is the shipped one")
        if "overlay.html" in names:
            page = archive.read("overlay.html")
            check(b"\n" not in page.replace(b"\r\n", b""), "overlay.html has Windows line ends")
            check(page.replace(b"\r\n", b"\n") == open(overlay_path, "rb").read(),
                  "the zip's overlay is the shipped one")
            check(b"http:" not in page and b"https:" not in page and b"//cdn" not in page,
                  "overlay.html reaches for nothing on the network")
        if "README.txt" in names:
            readme = archive.read("README.txt")
            check(b"\n" not in readme.replace(b"\r\n", b""), "README.txt has Windows line ends")
            check(version.encode() in readme, "README.txt names the version")
            check(b"\r\nVolume levelling\r\n----------------\r\n" in readme,
                  "README.txt has the Volume levelling section")
            # Each setting as shipped is a line of its own in the README, where
            # it is explained.
            shown = {line.strip() for line in readme.decode("ascii").split("\r\n")}
            settings = [line.strip() for line in open(cfg_path, encoding="ascii").read().splitlines()
                        if line.strip() and not line.startswith("#")]
            missing = [line for line in settings if line not in shown]
            check(not missing, f"README.txt shows each setting of tunebridge.cfg (misses {missing})")

    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
