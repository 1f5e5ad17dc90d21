/*
 * Builds small MP3 files in memory and checks which gains are read from the places that can hold
 * them: ID3v2 TXXX frames, an APE tag and the LAME header. The builders join raw bytes, read wraps
 * them in an Id3v2Source whose callback read_file counts and bounds the reads, and
 * read_replay_gains fills one ReplayGains. Results are compared in hundredths of a dB, with an
 * empty optional where no gain was found. The last two tests cover the choice between the sources
 * and the limit on reads.
 */
#include "catalogue/replay_gain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/id3v2_file.h"

using namespace std::string_view_literals;

namespace {

namespace v2 = id3v2_file;

using Bytes = std::string;

std::string le32(std::uint32_t v) {
    std::string out;
    // The lowest byte goes first, the order APE tags use, whatever the order of the machine
    // running the test: 2000, or 0x7D0, becomes D0 07 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>(v >> shift & 0xFF);
    return out;
}

// A TXXX frame: the description, then the value, in one encoding.
Bytes txxx(int version, std::string_view description, std::string_view value,
           std::uint8_t encoding = 0) {
    Bytes body(1, static_cast<char>(encoding));
    auto string = [&](std::string_view s) {
        // Encodings 1 and 2 are UTF-16 and the others go in byte for byte. Encoding 1 is written
        // low byte first and opens both strings with its own byte-order mark; encoding 2 is high
        // byte first without one. Widening a char by a zero byte is right for ASCII alone, so the
        // UTF-16 cases stay within it.
        if (encoding == 1 || encoding == 2) {
            if (encoding == 1)
                body += "\xFF\xFE";
            for (char c : s) {
                const char unit[2] = {encoding == 1 ? c : '\0', encoding == 1 ? '\0' : c};
                // The length is given because one of the two bytes is zero and the array has no
                // terminator.
                body.append(unit, 2);
            }
            body.append(2, '\0');
        } else {
            body += s;
            body += '\0';
        }
    };
    string(description);
    string(value);
    return v2::frame(version, version == 2 ? "TXX" : "TXXX", body);
}

// An APEv2 item: value size, flags, key and its zero, value.
Bytes ape_item(std::string_view key, std::string_view value, std::uint32_t flags = 0) {
    // The size counts the value alone, without the eight bytes before the key, the key or its
    // zero.
    return le32(static_cast<std::uint32_t>(value.size())) + le32(flags) + std::string(key) +
           std::string(1, '\0') + std::string(value);
}

// The tag with a header, as mp3gain and mutagen write it: the sizes count the
// items and the footer.
Bytes ape_tag(const Bytes& items, std::uint32_t count, std::uint32_t version = 2000) {
    // The 32 is the length of one block: 8 for the name, four numbers of 4 bytes and 8 zeros. The
    // header is left out of the size, so a reader starting from the footer finds the first item at
    // the end of the tag minus this size.
    const std::uint32_t size = static_cast<std::uint32_t>(items.size()) + 32;
    auto block = [&](std::uint32_t flags) {
        return "APETAGEX" + le32(version) + le32(size) + le32(count) + le32(flags) +
               std::string(8, '\0');
    };
    // Bit 31 says that the tag has a header, and bit 29 that this block is the header and not the
    // footer.
    return block(0xA0000000u) + items + block(0x80000000u);
}

Bytes id3v1() {
    // An ID3v1 tag is 128 bytes at the end of the file, 3 for "TAG" and 125 for the rest.
    return "TAG" + std::string(125, ' ');
}

// A Replay Gain field of the LAME header.
std::uint16_t lame_field(int name, int tenths, int origin = 3) {
    // The field is sign and magnitude, not two's complement: name in bits 13 to 15, origin in 10
    // to 12, sign in bit 9 and tenths of a dB in the low nine. lame_field(1, -83) is 0x2000 |
    // 0x0C00 | 0x0200 | 0x53 = 0x2E53. Nine bits hold up to 511, so a larger value would spill
    // into the sign.
    const int sign = tenths < 0 ? 1 : 0;
    return static_cast<std::uint16_t>(name << 13 | origin << 10 | sign << 9 |
                                      (tenths < 0 ? -tenths : tenths));
}

// The Info header has no fixed place: it follows the four header bytes and the side information,
// whose length depends on the MPEG version and on mono or stereo. For MPEG-1 stereo it starts at 4
// + 32 = 36, for MPEG-2 mono at 4 + 9 = 13.
struct Mpeg {
    std::string_view header; // four bytes
    std::size_t side_info;
};
// Header bytes with 64 kbit/s or more, so that the first frame holds the tag.
constexpr Mpeg mpeg1_stereo{"\xFF\xFB\x90\x64"sv, 32};
constexpr Mpeg mpeg1_mono{"\xFF\xFB\x90\xC4"sv, 17};
constexpr Mpeg mpeg2_stereo{"\xFF\xF3\x80\x64"sv, 17};
constexpr Mpeg mpeg2_mono{"\xFF\xF3\x80\xC4"sv, 9};
constexpr Mpeg mpeg25_mono{"\xFF\xE3\x80\xC4"sv, 9};

// The first frame as LAME writes it: header, side information of zeros, the
// Info header with the given fields, the LAME tag with its two gains, and
// the rest of the frame.
Bytes lame_frame(const Mpeg& mpeg, std::uint16_t radio, std::uint16_t audiophile,
                 std::string_view magic = "Info", std::uint32_t flags = 0x0F,
                 std::string_view version = "LAME3.100") {
    Bytes frame = std::string(mpeg.header) + std::string(mpeg.side_info, '\0') +
                  std::string(magic) + v2::big_endian(flags, 4);
    // Each flag bit adds its own field, in this order: frame count, byte count, seek table,
    // quality. With 0x0F they take 4 + 4 + 100 + 4 = 112 bytes and with 0 none, so the place of
    // the LAME tag depends on the flags.
    if (flags & 1)
        frame += v2::big_endian(40, 4);
    if (flags & 2)
        frame += v2::big_endian(40 * 417, 4);
    if (flags & 4)
        frame += std::string(100, '\x10');
    if (flags & 8)
        frame += v2::big_endian(57, 4);
    // The version must be nine characters, which is why shorter ones in the cases are padded with
    // blanks. Six more bytes follow, so the first gain is 15 bytes into the LAME tag.
    frame += std::string(version) + "\x03\x90" + std::string(4, '\0') + v2::big_endian(radio, 2) +
             v2::big_endian(audiophile, 2);
    // 417 bytes is an MPEG-1 layer III frame of 128 kbit/s at 44.1 kHz without padding: 144 *
    // 128000 / 44100, rounded down.
    frame.resize(417, '\0');
    return frame;
}

const Bytes audio = std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\x55');

struct File {
    Bytes bytes;
    int reads = 0;
};

std::size_t read_file(void* context, std::uint64_t offset, void* out, std::size_t count) {
    File& f = *static_cast<File*>(context);
    ++f.reads;
    // The two checks report a read that is too long or leaves the file, but the code below still
    // cuts it to what exists, so a failing test goes on without touching memory outside the bytes.
    EXPECT_LE(count, lame_read_size);
    EXPECT_LE(offset + count, f.bytes.size());
    // This has to come before the subtraction below, which is unsigned and would wrap for an
    // offset past the end.
    if (offset >= f.bytes.size())
        return 0;
    const std::size_t n = std::min<std::size_t>(count, f.bytes.size() - offset);
    std::copy_n(f.bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, static_cast<char*>(out));
    return n;
}

ReplayGains read(const Bytes& bytes) {
    File f{bytes};
    // The source points at the local f, so it must not be used after this function. Every file any
    // test reads goes through here, which puts them all under the read limit.
    const Id3v2Source source{&f, f.bytes.size(), read_file};
    ReplayGains gains;
    read_replay_gains(source, gains);
    EXPECT_LE(f.reads, replay_gain_reads);
    return gains;
}

using Found = std::optional<int>;

Found found(const Gain& g) {
    // A gain of 0 dB and no gain at all have to stay apart, so the flag becomes an empty optional
    // and not a number.
    return g.found ? Found(g.hundredths) : std::nullopt;
}

struct Case {
    const char* name;
    Bytes file;
    Found track;
    Found album;
};

// The member pointer picks the one source a table is about; what the other two hold is not
// compared.
void expect_source(const std::vector<Case>& cases, SourceGains ReplayGains::*source) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplayGains gains = read(c.file);
        EXPECT_EQ(found((gains.*source).track), c.track);
        EXPECT_EQ(found((gains.*source).album), c.album);
    }
}

const Found none = std::nullopt;

} // namespace

TEST(ReplayGainTxxx, ReadsEachEncodingVersionAndLetterCase) {
    auto file = [](int version, const Bytes& frames) { return v2::tag(version, frames) + audio; };
    const Bytes both23 =
        txxx(3, "REPLAYGAIN_TRACK_GAIN", "-7.89 dB") + txxx(3, "REPLAYGAIN_ALBUM_GAIN", "-6.50 dB");
    expect_source(
        {
            {"2.3 ANSI", file(3, both23), -789, -650},
            {"2.4 UTF-8, lower case",
             file(4, txxx(4, "replaygain_track_gain", "+3.10 dB", 3) +
                         txxx(4, "Replaygain_Album_Gain", "2.5", 3)),
             310, 250},
            {"2.3 UTF-16", file(3, txxx(3, "REPLAYGAIN_TRACK_GAIN", "-0.42 dB", 1)), -42, none},
            {"2.4 UTF-16BE", file(4, txxx(4, "REPLAYGAIN_ALBUM_GAIN", "-12.34 dB", 2)), none,
             -1234},
            {"2.2", file(2, txxx(2, "REPLAYGAIN_TRACK_GAIN", "1.00 dB")), 100, none},
            {"behind other frames and a picture",
             file(4, v2::picture(4, 20000) + txxx(4, "REPLAYGAIN_TRACK_PEAK", "0.98") +
                         txxx(4, "MusicBrainz Album Id", "x") + both23),
             -789, -650},
            {"the first frame of a name decides",
             file(3, txxx(3, "REPLAYGAIN_TRACK_GAIN", "-1 dB") +
                         txxx(3, "REPLAYGAIN_TRACK_GAIN", "-2 dB")),
             -100, none},
            {"a name past ASCII is none of them",
             file(4, txxx(4, "REPLAYGAIN_TRACK_GA\xC4\xB0N", "-1 dB", 3)), none, none},
            {"no tag", audio, none, none},
        },
        &ReplayGains::id3v2);
}

TEST(ReplayGainTxxx, TakesOnlyNumbersWithinTheLimit) {
    // The limit of 51 dB is tested before rounding: -51.001 is refused although it would round to
    // -5100. Rounding is to the nearest hundredth, with 0.005 going up to 1 and -2.3449 giving
    // -234. The unit may be missing and a comma may stand for the point, but other text after the
    // number, an exponent or "nan" refuses the value.
    const struct {
        const char* value;
        Found gain;
    } cases[] = {
        {"-7.89 dB", -789},   {"  -7.89  DB ", -789}, {"+51 dB", 5100},  {"-51.00 dB", -5100},
        {"-51.001 dB", none}, {"52 dB", none},        {"loud", none},    {"", none},
        {"dB", none},         {"-7.89 dB!", none},    {"1e1 dB", none},  {"nan", none},
        {"-7,89 dB", -789},   {"0.005 dB", 1},        {"-2.3449", -234}, {"-7.890000 dB", -789},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const ReplayGains gains =
            read(v2::tag(3, txxx(3, "REPLAYGAIN_TRACK_GAIN", c.value)) + audio);
        EXPECT_EQ(found(gains.id3v2.track), c.gain);
    }
}

TEST(ReplayGainApe, ReadsTheTagAtTheEndOrBeforeId3v1) {
    const Bytes items = ape_item("REPLAYGAIN_TRACK_GAIN", "-3.190000 dB") +
                        ape_item("REPLAYGAIN_TRACK_PEAK", "0.912") +
                        ape_item("replaygain_album_gain", "+1.250000 dB");
    const Bytes tag = ape_tag(items, 3);
    const Bytes cover = ape_item("Cover Art (Front)", "cover.jpg\0" + std::string(9000, 'J'), 2);
    // Some files break one part of a good tag. tag.substr(33) drops the header and one item byte,
    // so the footer's size reaches one byte before the file. Cutting four bytes off the items
    // makes the album value run past them, yet the track gain before it still counts. With a count
    // of 1 the reader stops after the track gain, although the album gain is there. Item flag 2
    // marks a binary value, which is no gain whatever it says.
    expect_source(
        {
            {"at the end", audio + tag, -319, 125},
            {"before ID3v1", audio + tag + id3v1(), -319, 125},
            {"APEv1", audio + ape_tag(items, 3, 1000), -319, 125},
            {"behind a cover", audio + ape_tag(cover + items, 4), -319, 125},
            {"a value with a zero at its end",
             audio + ape_tag(ape_item("REPLAYGAIN_TRACK_GAIN", "-2.5 dB\0"sv), 1), -250, none},
            {"a binary item is no gain",
             audio + ape_tag(ape_item("REPLAYGAIN_TRACK_GAIN", "-2.5 dB", 2), 1), none, none},
            {"a value that is no number",
             audio + ape_tag(ape_item("REPLAYGAIN_ALBUM_GAIN", "-2.5 dB (album)"), 1), none, none},
            {"a value past any gain's length",
             audio + ape_tag(ape_item("REPLAYGAIN_TRACK_GAIN", "-2.5" + std::string(80, ' ')), 1),
             none, none},
            {"no footer at the end: the header alone", audio + tag.substr(0, tag.size() - 32), none,
             none},
            {"a size past the file's start", tag.substr(33), none, none},
            {"an item past the items", audio + ape_tag(items.substr(0, items.size() - 4), 3), -319,
             none},
            {"fewer items counted than there are", audio + ape_tag(items, 1), -319, none},
            {"a short file", "APETAGEX", none, none},
        },
        &ReplayGains::ape);
}

TEST(ReplayGainLame, ReadsTheGainsAfterTheSideInformation) {
    const std::uint16_t radio = lame_field(1, -83);
    const std::uint16_t audiophile = lame_field(2, 21);
    // The header stores tenths, so -83 comes out as -830. A field counts only if its name bits fit
    // its place, 1 in the first and 2 in the second; swapped names give nothing. The limit shows
    // on both sides: 510 tenths is 51 dB and accepted, -511 is refused. The file cut at 160 bytes
    // ends four bytes into the LAME tag, which starts at 156 here, well before the gains.
    expect_source(
        {
            {"MPEG-1 stereo", lame_frame(mpeg1_stereo, radio, audiophile) + audio, -830, 210},
            {"MPEG-1 mono", lame_frame(mpeg1_mono, radio, audiophile) + audio, -830, 210},
            {"MPEG-2 stereo", lame_frame(mpeg2_stereo, radio, audiophile) + audio, -830, 210},
            {"MPEG-2 mono", lame_frame(mpeg2_mono, radio, audiophile) + audio, -830, 210},
            {"MPEG-2.5 mono", lame_frame(mpeg25_mono, radio, audiophile) + audio, -830, 210},
            {"Xing, without optional fields",
             lame_frame(mpeg1_stereo, radio, audiophile, "Xing", 0) + audio, -830, 210},
            {"behind an ID3v2 tag",
             v2::tag(3, txxx(3, "TSSE", "x")) + lame_frame(mpeg1_stereo, radio, audiophile) + audio,
             -830, 210},
            {"behind zeros after the tag",
             v2::tag(3, txxx(3, "TSSE", "x")) + std::string(700, '\0') +
                 lame_frame(mpeg1_mono, radio, audiophile) + audio,
             -830, 210},
            {"LAME 3.99 as it names itself",
             lame_frame(mpeg1_stereo, radio, 0, "Info", 0x0F, "L3.99r   ") + audio, -830, none},
            {"not set", lame_frame(mpeg1_stereo, lame_field(0, -83), lame_field(0, 0)) + audio,
             none, none},
            {"a name not its field's",
             lame_frame(mpeg1_stereo, lame_field(2, -83), lame_field(1, 21)) + audio, none, none},
            {"the limit", lame_frame(mpeg1_stereo, lame_field(1, 510), lame_field(2, -511)) + audio,
             5100, none},
            {"before LAME 3.90",
             lame_frame(mpeg1_stereo, radio, audiophile, "Info", 0x0F, "LAME3.89 ") + audio, none,
             none},
            {"another encoder",
             lame_frame(mpeg1_stereo, radio, audiophile, "Info", 0x0F, "Lavc58.13") + audio, none,
             none},
            {"the first frame has no Info header", audio + lame_frame(mpeg1_stereo, radio, 0), none,
             none},
            {"a layer II frame", "\xFF\xFD\x90\x64" + lame_frame(mpeg1_stereo, radio, 0).substr(4),
             none, none},
            {"cut short", lame_frame(mpeg1_stereo, radio, audiophile).substr(0, 160), none, none},
        },
        &ReplayGains::lame);
}

// Every source at once, each with a different gain, and each field taken
// from the first source that has it.
TEST(ReplayGainChoice, TakesEachFieldFromTheFirstSourceWithIt) {
    const Bytes all_three = v2::tag(4, txxx(4, "REPLAYGAIN_ALBUM_GAIN", "-1.00 dB", 3)) +
                            lame_frame(mpeg1_stereo, lame_field(1, -30), lame_field(2, -40)) +
                            audio +
                            ape_tag(ape_item("REPLAYGAIN_TRACK_GAIN", "-2.00 dB") +
                                        ape_item("REPLAYGAIN_ALBUM_GAIN", "-2.50 dB"),
                                    2) +
                            id3v1();
    const ReplayGains gains = read(all_three);
    EXPECT_EQ(found(gains.id3v2.album), -100);
    EXPECT_EQ(found(gains.ape.track), -200);
    EXPECT_EQ(found(gains.ape.album), -250);
    EXPECT_EQ(found(gains.lame.track), -300);
    EXPECT_EQ(found(gains.lame.album), -400);
    // ID3v2 has no track gain here, so track mode goes on to APE's -2.00 and not to LAME's -3.00.
    // Album mode stops at ID3v2's -1.00.
    EXPECT_EQ(found(choose_gain(gains, ReplayGainMode::track)), -200);
    EXPECT_EQ(found(choose_gain(gains, ReplayGainMode::album)), -100);
    EXPECT_EQ(found(choose_gain(gains, ReplayGainMode::off)), none);

    auto g = [](int h) { return Gain{true, static_cast<std::int16_t>(h)}; };
    const Gain no{false, 0};
    // In album mode a source's album gain comes before any track gain, and with no album gain at
    // all the track gain serves: LAME's -30 alone answers both modes. Track mode passes over
    // ID3v2's album gain of -10 to reach LAME's track gain of -30.
    const struct {
        const char* name;
        ReplayGains gains;
        Found track;
        Found album;
    } cases[] = {
        {"nothing", {}, none, none},
        {"LAME alone", {{no, no}, {no, no}, {g(-30), no}}, -30, -30},
        {"an album gain before a track gain", {{no, g(-10)}, {no, no}, {g(-30), no}}, -30, -10},
        {"the first of each", {{g(-1), g(-2)}, {g(-3), g(-4)}, {g(-5), g(-6)}}, -1, -2},
        {"APE's album before LAME's", {{no, no}, {no, g(-4)}, {g(-5), g(-6)}}, -5, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(choose_gain(c.gains, ReplayGainMode::track)), c.track);
        EXPECT_EQ(found(choose_gain(c.gains, ReplayGainMode::album)), c.album);
    }
}

// Many items and many frames: the reads stay within the file and the budget
// (checked by every read), and what lies past it is not found.
TEST(ReplayGainBounds, ReadsWithinTheBudget) {
    // Each cover is longer than a read, so that each item takes one.
    auto behind_covers = [](std::uint32_t covers) {
        Bytes items;
        for (std::uint32_t i = 0; i < covers; ++i)
            items += ape_item("Cover", std::string(ape_read_size, 'c'), 2);
        items += ape_item("REPLAYGAIN_TRACK_GAIN", "-1 dB");
        return read(audio + ape_tag(items, covers + 1)).ape.track;
    };
    // The gain is the item after the covers. With ape_item_reads - 1 covers it is the last item
    // the budget reaches; with one cover more the budget is spent on covers and the gain stays
    // unread.
    EXPECT_EQ(found(behind_covers(ape_item_reads - 1)), -100);
    EXPECT_EQ(found(behind_covers(ape_item_reads)), none);

    Bytes frames;
    // Each frame's value alone is as long as a whole read, so passing one costs at least a read.
    // Twice the extra reads is then more than enough to use them up before the gain at the end.
    for (int i = 0; i < 2 * id3v2_extra_reads; ++i)
        frames += v2::frame(3, "TXXX",
                            std::string(1, '\0') + "x" + std::string(1, '\0') +
                                std::string(id3v2_read_size, 'v'));
    const ReplayGains many =
        read(v2::tag(3, frames + txxx(3, "REPLAYGAIN_TRACK_GAIN", "-1 dB")) + audio);
    EXPECT_EQ(found(many.id3v2.track), none);
}
