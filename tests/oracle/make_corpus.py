#!/usr/bin/python3
"""Writes the oracle corpus into a folder: MP3 files tagged by real writers
(mutagen, eyeD3, id3v2 and lame) and manifest.tsv, one line a file:

    name <TAB> kind <TAB> title <TAB> artist

with the title and artist as the writer was given them, in UTF-16LE hex.
kind is "agree" when the reader and TagLib must both read exactly that, or
"joined" for several values, which the reader joins with " / " and TagLib in
its own way.

It also writes numbers.tsv, for the album, year and track of files that the
writers tagged with them, one line a file:

    name <TAB> kind <TAB> album <TAB> year <TAB> track

with the album in UTF-16LE hex, the year and the track number as given
(0 for none). kind is "agree", or "release" for a year written only as the
release date (TDRL), which TagLib does not read.

And gains.tsv, for files that lame encoded from tones of different loudness
(the Replay Gain fields of its LAME header) and that mutagen gave TXXX
frames and APEv2 items, one line a file:

    name <TAB> id3v2 track <TAB> id3v2 album <TAB> ape track <TAB> ape album
         <TAB> lame track <TAB> lame album <TAB> track mode <TAB> album mode

each gain in hundredths of a decibel as mutagen reads it back (the TXXX and
APEv2 texts as numbers, MPEGInfo's track_gain and album_gain), "-" for none;
the last two are the gain each mode takes, the first source's in each field.

Usage: make_corpus.py FOLDER
"""

import array
import math
import os
import re
import shutil
import subprocess
import sys
import wave
from decimal import ROUND_HALF_UP, Decimal

from mutagen.apev2 import APEv2
from mutagen.id3 import APIC, ID3, TALB, TDRC, TIT2, TPE1, TRCK, TXXX, Encoding
from mutagen.mp3 import MP3

NOTE = "\U0001F3B5"

# A title whose first emoji takes units 89 and 90, the second 255 and 256.
LONG_TITLE = "a" * 89 + NOTE + "b" * 164 + NOTE + " and the rest of a long title"
assert LONG_TITLE.encode("utf-16-le")[2 * 89 : 2 * 91].decode("utf-16-le") == NOTE
assert LONG_TITLE.encode("utf-16-le")[2 * 255 : 2 * 257].decode("utf-16-le") == NOTE


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_inputs(work):
    """One second of silence as WAV, a 300 KB JPEG-like picture, and an
    untagged MP3 made from the WAV."""
    tone = os.path.join(work, "tone.wav")
    with wave.open(tone, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"\0\0" * 22050)
    cover = os.path.join(work, "cover.jpg")
    with open(cover, "wb") as f:
        f.write(b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(range(256)) * 1200 + b"\xff\xd9")
    bare = os.path.join(work, "bare.mp3")
    run("lame", "--quiet", "-b", "32", tone, bare)
    return tone, cover, bare


def write_tone(path, rate, channels, amplitude, seconds=1.0):
    """A 440 Hz sine with a 3 kHz one over it, at a given loudness."""
    samples = array.array("h")
    for i in range(int(rate * seconds)):
        t = i / rate
        value = 0.8 * math.sin(2 * math.pi * 440 * t) + 0.2 * math.sin(2 * math.pi * 3000 * t)
        samples.extend([int(32767 * amplitude * value)] * channels)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.tobytes())


GAIN_TEXT = re.compile(r"^[ \t]*([+-]?(\d+(\.\d*)?|\.\d+))[ \t]*(dB)?[ \t]*$", re.IGNORECASE)


def hundredths(text):
    """A gain text as a number, the way players read "-7.89 dB"; None when it
    is none, or beyond 51 dB."""
    match = GAIN_TEXT.match(text)
    if match is None:
        return None
    value = Decimal(match.group(1))
    if abs(value) > 51:
        return None
    return int((value * 100).quantize(Decimal(1), rounding=ROUND_HALF_UP))


def mutagen_gains(path):
    """The gains of each source as mutagen reads them back."""
    found = {}
    try:
        tag = ID3(path)
    except Exception:
        tag = None
    for frame in tag.getall("TXXX") if tag is not None else ():
        for field in ("track", "album"):
            key = ("id3v2", field)
            if frame.desc.lower() == "replaygain_%s_gain" % field and key not in found:
                found[key] = hundredths(frame.text[0]) if frame.text else None
    try:
        ape = APEv2(path)
    except Exception:
        ape = {}
    for item_key, value in ape.items():
        for field in ("track", "album"):
            if item_key.lower() == "replaygain_%s_gain" % field and value.kind == 0:
                found[("ape", field)] = hundredths(str(value))
    info = MP3(path).info
    for field, gain in (("track", info.track_gain), ("album", info.album_gain)):
        found[("lame", field)] = None if gain is None else int(round(gain * 100))
    return found


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    work = os.path.join(out, "work")
    os.makedirs(work)
    tone, cover, bare = make_inputs(work)
    manifest = []

    def add(name, kind, title, artist):
        manifest.append((name, kind, title, artist))

    def fresh(name):
        path = os.path.join(out, name)
        shutil.copyfile(bare, path)
        return path

    def mutagen(name, version, encoding, titles, artists, kind="agree", v1=0, picture=False):
        tag = ID3()
        tag.add(TIT2(encoding=encoding, text=titles))
        tag.add(TPE1(encoding=encoding, text=artists))
        tag.add(TALB(encoding=encoding, text=["An album"]))
        if picture:
            with open(cover, "rb") as f:
                tag.add(APIC(encoding=encoding, mime="image/jpeg", type=3, desc="", data=f.read()))
        tag.save(fresh(name), v2_version=version, v1=v1)
        if kind == "joined":
            add(name, kind, " / ".join(titles), " / ".join(artists))
        else:
            # Before 2.4 mutagen writes several values as one, joined by "/".
            add(name, kind, "/".join(titles), "/".join(artists))

    mutagen("m23_latin1.mp3", 3, Encoding.LATIN1, ["Café au lait"], ["Zoë Ørsted"])
    mutagen("m23_utf16.mp3", 3, Encoding.UTF16, ["Привет, мир"], ["Ελληνικά " + NOTE])
    mutagen("m23_several.mp3", 3, Encoding.UTF16, ["One", "Two"], ["Ann", "Bob"])
    mutagen("m23_long.mp3", 3, Encoding.UTF16, [LONG_TITLE], ["Long"])
    mutagen("m23_id3v1.mp3", 3, Encoding.LATIN1, ["With a copy"], ["In ID3v1"], v1=2)
    mutagen("m24_latin1.mp3", 4, Encoding.LATIN1, ["Déjà vu"], ["Åsa"])
    mutagen("m24_utf8.mp3", 4, Encoding.UTF8, ["東京タワー " + NOTE], ["Björk"])
    mutagen("m24_utf16.mp3", 4, Encoding.UTF16, ["Ça ira"], ["Ünal"])
    mutagen("m24_utf16be.mp3", 4, Encoding.UTF16BE, ["Ελλάδα"], ["Nana " + NOTE])
    mutagen("m24_long.mp3", 4, Encoding.UTF8, [LONG_TITLE], ["Long"])
    mutagen("m24_picture.mp3", 4, Encoding.UTF8, ["With a picture"], ["Mutagen"], picture=True)
    for encoding, suffix in ((Encoding.LATIN1, "latin1"), (Encoding.UTF8, "utf8"),
                             (Encoding.UTF16, "utf16"), (Encoding.UTF16BE, "utf16be")):
        mutagen("m24_several_%s.mp3" % suffix, 4, encoding, ["One", "Two"], ["Ann", "Bob", "Cy"],
                kind="joined")

    # eyeD3 writes the picture first and the text frames after it.
    for version in ("2.4", "2.3"):
        name = "eyed3_v%s_cover.mp3" % version.replace(".", "")
        path = fresh(name)
        run("eyeD3", "-Q", "--to-v" + version, "--encoding", "utf16" if version == "2.3" else "utf8",
            "--add-image", cover + ":FRONT_COVER", "-t", "Eyed Title " + version, "-a", "Eyed Ärtist",
            path)
        add(name, "agree", "Eyed Title " + version, "Eyed Ärtist")

    # lame's own tag, then id3lib re-titling it: the new title goes behind
    # the picture.
    lame = os.path.join(out, "lame.mp3")
    run("lame", "--quiet", "-b", "32", "--add-id3v2", "--tt", "Lame Song", "--ta", "Lame Band",
        tone, lame)
    add("lame.mp3", "agree", "Lame Song", "Lame Band")
    lame_latin1 = os.path.join(out, "lame_latin1.mp3")
    run("lame", "--quiet", "-b", "32", "--add-id3v2", "--id3v2-latin1", "--tt", "Crème",
        "--ta", "Brûlée", tone, lame_latin1)
    add("lame_latin1.mp3", "agree", "Crème", "Brûlée")
    retitled = os.path.join(out, "id3v2_retitled.mp3")
    run("lame", "--quiet", "-b", "32", "--tt", "Old Title", "--ta", "Lame Band", "--ti", cover,
        tone, retitled)
    run("id3v2", "-t", "New Title", retitled)
    add("id3v2_retitled.mp3", "agree", "New Title", "Lame Band")

    numbers = []

    def tag_numbers(name, version, album, date, track, encoding=Encoding.UTF8, v1=0):
        tag = ID3()
        tag.add(TIT2(encoding=encoding, text=["Numbered"]))
        tag.add(TALB(encoding=encoding, text=[album]))
        tag.add(TDRC(encoding=encoding, text=[date]))
        tag.add(TRCK(encoding=encoding, text=[track]))
        path = fresh(name)
        tag.save(path, v2_version=version, v1=v1)
        return path

    # mutagen writes the date as TYER (and TDAT) before 2.4, as TDRC in 2.4.
    tag_numbers("n_m23.mp3", 3, "Tides", "1998-05-01", "3/12", Encoding.UTF16)
    numbers.append(("n_m23.mp3", "agree", "Tides", 1998, 3))
    tag_numbers("n_m24.mp3", 4, "Ölmüş Ağaç " + NOTE, "2004", "07")
    numbers.append(("n_m24.mp3", "agree", "Ölmüş Ağaç " + NOTE, 2004, 7))
    tag_numbers("n_m24_long_album.mp3", 4, "x" * 70 + " long", "1987-12", "11/11")
    numbers.append(("n_m24_long_album.mp3", "agree", "x" * 70 + " long", 1987, 11))
    # An ID3v1.1 tag alone: mutagen writes both, id3v2 drops the ID3v2 one.
    path = tag_numbers("n_v11.mp3", 3, "Version One", "1979", "9", Encoding.LATIN1, v1=2)
    run("id3v2", "-d", path)
    numbers.append(("n_v11.mp3", "agree", "Version One", 1979, 9))
    # eyeD3 writes a recording date as TDRC (2.3: TYER), a release year as TDRL
    # (2.3: nothing).
    for version, kinds in (("2.4", ("agree", "release")), ("2.3", ("agree",))):
        for kind in kinds:
            option = "-Y" if kind == "release" else "--recording-date"
            name = "n_eyed3_v%s_%s.mp3" % (version.replace(".", ""), kind)
            run("eyeD3", "-Q", "--to-v" + version, "-t", "Numbered", "-A", "Eyed Album " + version,
                option, "1999", "-n", "5", "-N", "12", fresh(name))
            numbers.append((name, kind, "Eyed Album " + version, 1999, 5))
    run("id3v2", "-t", "Numbered", "-A", "Id Album", "-y", "2001", "-T", "9/10", fresh("n_id3v2.mp3"))
    numbers.append(("n_id3v2.mp3", "agree", "Id Album", 2001, 9))

    gains = []

    def encode(name, rate, channels, amplitude, *options):
        wav = os.path.join(work, name + ".wav")
        write_tone(wav, rate, channels, amplitude)
        path = os.path.join(out, name)
        run("lame", "--quiet", *options, wav, path)
        return path

    def add_gains(name):
        found = mutagen_gains(os.path.join(out, name))
        columns = [found.get((source, field)) for source in ("id3v2", "ape", "lame")
                   for field in ("track", "album")]

        def choice(first):
            other = "album" if first == "track" else "track"
            for field in (first, other):
                for source in ("id3v2", "ape", "lame"):
                    if found.get((source, field)) is not None:
                        return found[(source, field)]
            return None

        columns += [choice("track"), choice("album")]
        gains.append([name] + ["-" if c is None else str(c) for c in columns])

    # The LAME header in each MPEG version and channel mode, loud and quiet.
    for name, rate, channels, amplitude, options in (
            ("g_mpeg1_joint_loud.mp3", 44100, 2, 0.9, ("-b", "128")),
            ("g_mpeg1_stereo_quiet.mp3", 44100, 2, 0.05, ("-m", "s", "-b", "128")),
            ("g_mpeg1_mono.mp3", 44100, 1, 0.3, ("-b", "64")),
            ("g_mpeg1_vbr.mp3", 44100, 2, 0.6, ("-V", "2")),
            ("g_mpeg2_stereo.mp3", 22050, 2, 0.2, ("-b", "64")),
            ("g_mpeg2_mono.mp3", 22050, 1, 0.7, ("-b", "64")),
            ("g_mpeg25_mono.mp3", 11025, 1, 0.1, ("-b", "64")),
            ("g_no_replaygain.mp3", 44100, 2, 0.5, ("-b", "128", "--noreplaygain"))):
        encode(name, rate, channels, amplitude, *options)
        add_gains(name)

    # TXXX frames as mutagen writes them, over a file with a LAME header.
    def txxx(name, version, frames, v1=0):
        path = encode(name, 44100, 2, 0.4, "-b", "128")
        tag = ID3()
        tag.add(TIT2(encoding=Encoding.UTF8, text=["Levelled"]))
        for encoding, desc, value in frames:
            tag.add(TXXX(encoding=encoding, desc=desc, text=[value]))
        tag.save(path, v2_version=version, v1=v1)
        return path

    txxx("g_txxx_v23.mp3", 3, [(Encoding.LATIN1, "REPLAYGAIN_TRACK_GAIN", "-7.89 dB"),
                               (Encoding.LATIN1, "REPLAYGAIN_ALBUM_GAIN", "-6.50 dB")])
    txxx("g_txxx_v23_utf16.mp3", 3, [(Encoding.UTF16, "replaygain_track_gain", "+3.10 dB"),
                                     (Encoding.UTF16, "REPLAYGAIN_TRACK_PEAK", "0.988")])
    txxx("g_txxx_v24_utf8.mp3", 4, [(Encoding.UTF8, "REPLAYGAIN_ALBUM_GAIN", "-12.34 dB"),
                                    (Encoding.UTF8, "Replaygain_Track_Gain", "2.5")])
    txxx("g_txxx_v24_utf16be.mp3", 4, [(Encoding.UTF16BE, "REPLAYGAIN_TRACK_GAIN", "-0.42 dB")])
    txxx("g_txxx_unusable.mp3", 4, [(Encoding.UTF8, "REPLAYGAIN_TRACK_GAIN", "loud"),
                                    (Encoding.UTF8, "REPLAYGAIN_ALBUM_GAIN", "-60.00 dB")])
    for name in ("g_txxx_v23.mp3", "g_txxx_v23_utf16.mp3", "g_txxx_v24_utf8.mp3",
                 "g_txxx_v24_utf16be.mp3", "g_txxx_unusable.mp3"):
        add_gains(name)

    # Every source at once: an album gain in TXXX, both gains in APEv2 (before
    # an ID3v1 tag), and the LAME header's track gain.
    path = encode("g_all_three.mp3", 44100, 2, 0.8, "-b", "128")
    ape = APEv2()
    ape["REPLAYGAIN_TRACK_GAIN"] = "-2.000000 dB"
    ape["REPLAYGAIN_ALBUM_GAIN"] = "-2.500000 dB"
    ape.save(path)
    tag = ID3()
    tag.add(TIT2(encoding=Encoding.UTF8, text=["All three"]))
    tag.add(TXXX(encoding=Encoding.UTF8, desc="REPLAYGAIN_ALBUM_GAIN", text=["-1.00 dB"]))
    tag.save(path, v2_version=4, v1=2)
    with open(path, "rb") as f:
        f.seek(-160, 2)
        tail = f.read()
    assert tail.startswith(b"APETAGEX") and tail[32:35] == b"TAG", "APEv2, then ID3v1"
    add_gains("g_all_three.mp3")

    shutil.rmtree(work)
    with open(os.path.join(out, "gains.tsv"), "w") as f:
        for line in gains:
            f.write("\t".join(line) + "\n")
    with open(os.path.join(out, "numbers.tsv"), "w") as f:
        for name, kind, album, year, track in numbers:
            f.write("%s\t%s\t%s\t%d\t%d\n" % (name, kind, album.encode("utf-16-le").hex(), year, track))
    with open(os.path.join(out, "manifest.tsv"), "w") as f:
        for name, kind, title, artist in manifest:
            f.write("%s\t%s\t%s\t%s\n" % (name, kind, title.encode("utf-16-le").hex(),
                                          artist.encode("utf-16-le").hex()))


if __name__ == "__main__":
    main()
