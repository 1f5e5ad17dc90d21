#!/usr/bin/env python3
"""The stream overlay's page in a real headless Chromium: the stand-in's game
writes nowplaying.json and the cover into the page's folder, which is served
over loopback as OBS serves a local file. Checks the text shown for a tagged
and an untagged track, the cover's size, the progress bar's width at two
moments and the page hidden once the player leaves; keeps a screenshot.

    overlay_test.py <wine-run> <overlay_standin.exe> <tunebridge.asi> <overlay.html> <artefacts>
"""
import datetime
import functools
import html.parser
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--hide-scrollbars", "--force-device-scale-factor=1"]
VIRTUAL_TIME_MS = 1500
COVER_SIDE = 64
COVER_RGB = (220, 20, 30)


def png(width, height, rgb):
    """A PNG of one colour."""
    row = b"\0" + bytes(rgb) * width
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def read_png(data):
    """Width, height and rows of RGB(A) pixel tuples of an 8-bit PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]
        assert crc == zlib.crc32(kind + body) & 0xFFFFFFFF, f"the {kind} chunk's CRC"
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + guess) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def id3v23(frames):
    body = b"".join(kind + struct.pack(">I", len(data)) + b"\0\0" + data for kind, data in frames)
    size = len(body)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3\x03\x00\x00" + syncsafe + body


def text_frame(kind, text):
    return kind, b"\x03" + text.encode("utf-8")


# Two minutes at the stand-in's 16 bytes a millisecond.
AUDIO = b"\xFF\xFB\x90\x64" + b"\x55" * (16 * 120000 - 4)


class Page(html.parser.HTMLParser):
    """The text, class and inline style of each element with an id."""
    def __init__(self):
        super().__init__()
        self.elements, self.open = {}, []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.elements[attrs["id"]] = {"class": attrs.get("class", ""),
                                          "style": attrs.get("style", ""), "text": ""}
        self.open.append(attrs.get("id"))

    def handle_endtag(self, tag):
        if self.open:
            self.open.pop()

    def handle_data(self, data):
        for name in self.open:
            if name in self.elements:
                self.elements[name]["text"] += data


def iso_ms(text):
    moment = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ")
    return moment.replace(tzinfo=datetime.timezone.utc).timestamp() * 1000


def main(wine_run, standin, module, overlay, artefacts):
    failures = []

    def check(condition, what):
        print(("ok: " if condition else "FAILED: ") + what)
        if not condition:
            failures.append(what)

    os.makedirs(artefacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="overlay-", dir=artefacts)
    game, page_folder = os.path.join(work, "game"), os.path.join(work, "game", "overlay")
    os.makedirs(os.path.join(game, "MP3"))
    os.makedirs(page_folder)
    shutil.copy(overlay, os.path.join(page_folder, "overlay.html"))
    with open(os.path.join(game, "tunebridge.cfg"), "w", newline="\r\n") as cfg:
        cfg.write('id3v2 1\ntidy_titles 1\nnow_playing_json "overlay\\nowplaying.json"\n'
                  'cover_art "overlay\\cover.jpg"\n')
    picture = b"\x03image/png\0\x03" + "Front".encode("utf-8") + b"\0" + png(
        COVER_SIDE, COVER_SIDE, COVER_RGB)
    with open(os.path.join(game, "MP3", "a tagged.mp3"), "wb") as f:
        f.write(id3v23([text_frame(b"TIT2", "Song Title"), text_frame(b"TPE1", "The Artist"),
                        text_frame(b"TALB", "The Album"), (b"APIC", picture)]) + AUDIO)
    with open(os.path.join(game, "MP3", "b untitled.mp3"), "wb") as f:
        f.write(AUDIO)

    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=page_folder)
    handler.log_message = lambda *args: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/overlay.html"

    chromium = ["chromium"] + CHROMIUM_FLAGS
    if os.geteuid() == 0:
        chromium.append("--no-sandbox")
    profile_count = [0]

    def browse(*what):
        profile_count[0] += 1
        profile = os.path.join(work, f"profile{profile_count[0]}")
        os.makedirs(profile)
        return subprocess.run(chromium + [f"--user-data-dir={profile}",
                                          f"--virtual-time-budget={VIRTUAL_TIME_MS}",
                                          "--window-size=600,200", *what, url],
                              capture_output=True, timeout=60)

    def shown():
        page = Page()
        page.feed(browse("--dump-dom").stdout.decode("utf-8"))
        return page.elements

    def document():
        with open(os.path.join(page_folder, "nowplaying.json"), encoding="utf-8") as f:
            return json.load(f)

    def bar_width(elements):
        style = elements["fill"]["style"]
        return float(style.split("width:")[1].split("%")[0]) if "width:" in style else None

    game_run = subprocess.Popen([wine_run, standin, "Z:" + module, "Z:" + game],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(command):
        game_run.stdin.write(command + "\n")
        game_run.stdin.flush()
        return game_run.stdout.readline().strip() == "done"

    try:
        check(ask("play 0"), "the game plays the tagged track")
        now = document()
        elements = shown()
        check(elements["card"]["class"] == "shown", "the page shows while a track plays")
        check(elements["title"]["text"] == "Song Title", "the tagged track's title")
        check(elements["artist"]["text"] == "The Artist", "its artist")
        check(elements["album"]["text"] == "The Album", "its album")
        # The bar at two moments: as far along as the time since started_at,
        # give or take the browser's virtual time.
        length = now["length_ms"]
        widths = []
        for moment in range(2):
            if moment:
                time.sleep(2)
            asked = time.time() * 1000
            width = bar_width(shown())
            expected = (asked - iso_ms(now["started_at"])) / length * 100
            slack = (VIRTUAL_TIME_MS + 1500) / length * 100
            check(width is not None and expected - 0.2 <= width <= expected + slack,
                  f"the bar at moment {moment}: {width}% for {expected:.2f}%")
            widths.append(width or 0)
        check(widths[1] - widths[0] >= 1500 / length * 100,
              f"the bar grows with the time: {widths}")
        screenshot = os.path.join(artefacts, "overlay.png")
        browse(f"--screenshot={screenshot}")
        width, height, rows = read_png(open(screenshot, "rb").read())
        cover = [(x, y) for y in range(height) for x in range(width)
                 if all(abs(a - b) <= 24 for a, b in zip(rows[y][x], COVER_RGB))]
        if cover:
            xs, ys = [x for x, _ in cover], [y for _, y in cover]
            size = (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
        else:
            size = (0, 0)
        check(size == (120, 120), f"the cover shows at 120 x 120 (is {size[0]} x {size[1]})")
        print(f"screenshot: {screenshot}")

        check(ask("play 1"), "the game plays the untagged track")
        elements = shown()
        check(elements["title"]["text"] == "b untitled",
              f"the untagged track's title is its file's ({elements['title']['text']!r})")
        check(elements["artist"]["text"] == "", "and no artist")
        check(elements["cover"]["class"] == "", "the transparent cover takes the last one's place")
        try:
            clear = read_png(open(os.path.join(page_folder, "cover.jpg"), "rb").read())[:2]
        except (AssertionError, struct.error, zlib.error) as error:
            clear = error
        check(clear == (1, 1), f"the transparent cover is a whole 1 x 1 PNG ({clear})")

        check(ask("away"), "the player leaves the station")
        check(shown()["card"]["class"] == "", "the page hides once the player leaves")
        os.remove(os.path.join(page_folder, "nowplaying.json"))
        ask("play 0")
        os.remove(os.path.join(page_folder, "nowplaying.json"))
        check(shown()["card"]["class"] == "", "the page hides while the file cannot be read")
        ask("quit")
    finally:
        game_run.stdin.close()
        game_run.wait(timeout=30)
        server.shutdown()
    # The game's folder and the browser's profiles stay for a look only when
    # something failed; the screenshot stays always.
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
