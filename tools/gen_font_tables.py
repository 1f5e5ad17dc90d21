"""Prints the code tables of playback/game_font.cpp, from Python's unicodedata.

Run it with the Unicode version the tables name (python3 tools/gen_font_tables.py)
and paste its output over the tables; clang-format then lays them out.
"""
import re
import sys
import unicodedata as ud

GLYPHS = {}
for codes, letters in [
    (128, "ÀÁÂÄÆÇÈÉÊËÌÍÎÏÒÓÔÖÙÚÛÜßàáâäæçèéêëìíîïòóôöùúûü"),
    (173, "Ññ¿¡´"),
]:
    for i, ch in enumerate(letters):
        GLYPHS[ch] = codes + i
GLYPHS["º"] = 95
assert GLYPHS["ü"] == 172 and GLYPHS["´"] == 177

LATIN_OVERRIDES = {
    "Ð": "D", "ð": "d", "Þ": "Th", "þ": "th", "ı": "i", "ȷ": "j",
    "Œ": "OE", "œ": "oe", "ĸ": "?", "ƒ": "?", "ŉ": "n", "ẞ": "ß",
    "×": "x", "·": ".", "\u00a0": " ", "\u00ad": "",
}

CYRILLIC = dict(zip(
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
    "a b v g d e yo zh z i y k l m n o p r s t u f kh ts ch sh shch - y - e yu ya".split()))
CYRILLIC = {k: ("" if v == "-" else v) for k, v in CYRILLIC.items()}
# Ukrainian and Belarusian, Serbian and Macedonian, and the letters of the old
# Russian spelling.
CYRILLIC.update({"є": "ye", "і": "i", "ї": "yi", "ґ": "g", "ў": "w",
                 "ђ": "d", "ѕ": "dz", "ј": "j", "љ": "lj", "њ": "nj", "ћ": "c", "џ": "dz",
                 "ѣ": "ye", "ѳ": "f", "ѵ": "y"})

GREEK = dict(zip(
    "αβγδεζηθικλμνξοπρσςτυφχψω",
    "a v g d e z i th i k l m n x o p r s s t y f ch ps o".split()))

PUNCTUATION = {}
for c in list(range(0x2000, 0x200B)) + [0x202F, 0x205F]:
    PUNCTUATION[c] = " "
for c in range(0x2010, 0x2016):
    PUNCTUATION[c] = "-"
for c in (0x2018, 0x2019, 0x201A, 0x201B, 0x2032):
    PUNCTUATION[c] = "'"
for c in (0x201C, 0x201D, 0x201E, 0x201F, 0x2033):
    PUNCTUATION[c] = '"'
PUNCTUATION[0x2022] = "."
PUNCTUATION[0x2026] = "..."
# Invisible format characters.
for c in list(range(0x200B, 0x2010)) + list(range(0x202A, 0x202F)) + \
        list(range(0x2060, 0x2065)) + list(range(0x2066, 0x2070)):
    PUNCTUATION[c] = ""


def capitalised(spelling, capital):
    return spelling[:1].upper() + spelling[1:] if capital else spelling


def ascii_code(ch):
    return {"_": " ", "~": "-"}.get(ch, ch)


def script_letter(ch):
    """The spelling of a Greek or Cyrillic letter, or None."""
    low = ch.lower()
    for table in (CYRILLIC, GREEK):
        if low in table and len(low) == 1:
            return capitalised(table[low], ch != low)
    return None


def mapped(ch):
    """What the game's font shows for ch: a str of code units (chars)."""
    c = ord(ch)
    if c in PUNCTUATION:
        return PUNCTUATION[c]
    if ch in LATIN_OVERRIDES:
        return "".join(mapped(x) for x in LATIN_OVERRIDES[ch])
    if ch in GLYPHS:
        return chr(GLYPHS[ch])
    if c < 0x20:
        return " "
    if c < 0x7F:
        return ascii_code(ch)
    if c < 0xA0:
        return "?"
    spelled = script_letter(ch)
    if spelled is not None:
        return spelled
    cat = ud.category(ch)
    if cat in ("Mn", "Me"):
        return ""
    nfd = ud.normalize("NFD", ch)
    if nfd != ch:
        base = nfd[0]
        if base.isascii() and base.isalpha():
            for mark in nfd[1:]:
                composed = ud.normalize("NFC", base + mark)
                if composed in GLYPHS:
                    return chr(GLYPHS[composed])
        if nfd[0] == " " or ud.category(nfd[0]) in ("Sk", "Lm"):
            return ""
        return mapped(base)
    if cat.startswith("L"):
        nfkd = ud.normalize("NFKD", ch)
        if nfkd != ch:
            letters = [mapped(k) for k in nfkd if ud.category(k) not in ("Mn",)]
            if all(ud.category(k).startswith("L") for k in nfkd if ud.category(k) != "Mn") and \
                    all(x and x != "?" for x in letters):
                return "".join(letters)
        name = ud.name(ch, "")
        m = re.match(r"LATIN (CAPITAL|SMALL) LETTER ([A-Z]) WITH ", name)
        if m:
            return m.group(2) if m.group(1) == "CAPITAL" else m.group(2).lower()
    if cat in ("Sk", "Lm") and 0x370 <= c < 0x400 or 0x1F00 <= c < 0x2000 and cat == "Sk":
        return ""
    return "?"


REGIONS = [("latin", 0x00A0, 0x0250), ("greek_cyrillic", 0x0370, 0x0500),
           ("extended", 0x1E00, 0x2070)]


def makes_ou(ch):
    """Whether ch, right after a bare omicron, makes the digraph ou: any upsilon
    but one with a diaeresis, which says the two are read apart."""
    nfd = ud.normalize("NFD", ch)
    return nfd[0] in "\u03c5\u03a5" and "\u0308" not in nfd


def main():
    results = {}
    for _, first, end in REGIONS:
        for c in range(first, end):
            results[c] = mapped(chr(c))
    keys = []
    encoded = {}
    for c, r in results.items():
        if len(r) == 0:
            encoded[c] = 0
            continue
        if len(r) == 1:
            code = ord(r)
            assert 0x20 <= code <= 0x7D and (code != 0x5F or c == 0xBA) or 128 <= code <= 177, hex(c)
            encoded[c] = code
            continue
        if r[1:] == r[1:].lower():
            key, capital = r[0].lower() + r[1:], r[0].isupper()
        else:
            key, capital = r, False
        if key not in keys:
            keys.append(key)
        assert len(key) <= 4
        encoded[c] = (0xE0 if capital else 0xC0) + keys.index(key)
    assert len(keys) <= 32, keys
    out = []
    out.append("constexpr char spellings[][5] = {")
    for row in range(0, len(keys), 8):
        out.append("    " + ", ".join('"%s"' % k for k in keys[row:row + 8]) + ",")
    out.append("};")
    upsilons = [c for _, first, end in REGIONS for c in range(first, end) if makes_ou(chr(c))]
    assert all(results[c] in ("y", "Y") for c in upsilons)
    out.append("")
    out.append("// The upsilons that follow an omicron as ou.")
    out.append("constexpr std::uint16_t ou_upsilons[] = {")
    out.append("    " + ", ".join("0x%04X" % c for c in upsilons) + ",")
    out.append("};")
    for name, first, end in REGIONS:
        out.append("")
        out.append("// U+%04X to U+%04X." % (first, end - 1))
        out.append("constexpr std::uint8_t %s[] = {" % name)
        for row in range(first, end, 8):
            cells = ", ".join("0x%02X" % encoded[c] for c in range(row, min(row + 8, end)))
            out.append("    %s, // %04X" % (cells, row))
        out.append("};")
    print("\n".join(out))
    if len(sys.argv) > 1:
        for c in range(int(sys.argv[1], 16), int(sys.argv[2], 16)):
            print("%04X %s %r" % (c, chr(c), results.get(c)), file=sys.stderr)


main()
