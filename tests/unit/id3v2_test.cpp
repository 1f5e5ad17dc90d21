/*
 * Builds ID3v2 tags byte by byte in memory and checks which title, artist and picture the reader
 * takes from them. The builders nest: a text body goes into frame, joined frames go into tag, and
 * tag works out the size in the header, so a damaged tag is made by changing bytes afterwards. A
 * File holds the bytes and logs each read asked of it, which lets the tests limit the number, size
 * and place of reads as well as check the text. The picture tests at the end use the same builders
 * and the same File.
 */
#include "catalogue/id3v2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace std::string_view_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A plain literal is taken up to its first zero byte; one with the sv suffix keeps the zeros
// inside it, so bytes("\0\0"sv) has two bytes.
Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Takes a by value and appends to that copy, so shared constants such as le_mark and audio stay
// unchanged when they start a sum.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeat(const Bytes& b, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i)
        out = out + b;
    return out;
}

// Adds no byte-order mark; callers put le_mark or be_mark in front where a case wants one. U+0100
// becomes 00 01 in little-endian and 01 00 in big-endian. A surrogate pair is two units, each
// ordered by itself.
Bytes utf16(std::u16string_view s, bool big_endian) {
    Bytes out;
    for (char16_t c : s) {
        const std::uint8_t high = static_cast<std::uint8_t>(c >> 8);
        const std::uint8_t low = static_cast<std::uint8_t>(c);
        out.push_back(big_endian ? high : low);
        out.push_back(big_endian ? low : high);
    }
    return out;
}

const Bytes le_mark = {0xFF, 0xFE};
const Bytes be_mark = {0xFE, 0xFF};

Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Seven bits go into each byte and the top bit stays clear, so 256 becomes 00 00 02 00. Bits above
// the 28th are dropped, which limits v to less than 2^28.
Bytes syncsafe(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 21 & 0x7F), static_cast<std::uint8_t>(v >> 14 & 0x7F),
            static_cast<std::uint8_t>(v >> 7 & 0x7F), static_cast<std::uint8_t>(v & 0x7F)};
}

// A frame of the given version: 2.2 with a 24-bit size, 2.3 plain, 2.4
// syncsafe unless plain_size.
Bytes frame(int version, std::string_view id, const Bytes& body, std::uint8_t format = 0,
            bool plain_size = false) {
    // The size counts the body alone, without the frame's own header.
    const auto size = static_cast<std::uint32_t>(body.size());
    const Bytes plain = be32(size);
    // A 2.2 header has no flag bytes, so format is ignored here, and dropping the top byte of the
    // size limits the body to 24 bits.
    if (version == 2)
        return bytes(id) + Bytes(plain.begin() + 1, plain.end()) + body;
    // The first flag byte is always 0 and format is the second. Below 128 the syncsafe and plain
    // sizes are the same bytes, so plain_size matters only for bodies of 128 bytes or more.
    return bytes(id) + (version == 4 && !plain_size ? syncsafe(size) : plain) + Bytes{0, format} +
           body;
}

Bytes text(std::uint8_t encoding, const Bytes& t) {
    return Bytes{encoding} + t;
}

Bytes latin1(std::string_view s) {
    return text(0, bytes(s));
}

// Padding is zero bytes after the frames and counts in the tag's size. With unsynchronisation of
// the whole tag, the caller passes frames already escaped, so that the size covers the added zeros
// too.
Bytes tag(int version, const Bytes& frames, std::uint8_t flags = 0, std::size_t padding = 0) {
    const Bytes body = frames + Bytes(padding, 0);
    return Bytes{'I', 'D', '3', static_cast<std::uint8_t>(version), 0, flags} +
           syncsafe(static_cast<std::uint32_t>(body.size())) + body;
}

// What a writer does to a tag before 2.4 (or a 2.4 frame) to keep 0xFF
// followed by a byte of 0xE0 or more, or by zero, out of it.
Bytes unsynchronise(const Bytes& in) {
    Bytes out;
    // FF E0 becomes FF 00 E0 and FF 00 becomes FF 00 00, while FF D8 stays as it is. A last 0xFF
    // gets a zero as well, because whatever follows it is not known here.
    for (std::size_t i = 0; i < in.size(); ++i) {
        out.push_back(in[i]);
        if (in[i] == 0xFF && (i + 1 == in.size() || in[i + 1] >= 0xE0 || in[i + 1] == 0))
            out.push_back(0);
    }
    return out;
}

const Bytes audio = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};

// The log holds the offset and count that were asked for, not how many bytes came back.
struct File {
    Bytes bytes;
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
};

std::size_t read_file(void* context, std::uint64_t offset, void* out, std::size_t count) {
    File& f = *static_cast<File*>(context);
    // Logged before the range check, so that a request past the end shows up in the log too.
    f.reads.emplace_back(offset, count);
    // This check must come before the subtraction below, which would wrap around for an offset
    // past the end.
    if (offset >= f.bytes.size())
        return 0;
    const std::size_t n = std::min<std::size_t>(count, f.bytes.size() - offset);
    std::copy_n(f.bytes.begin() + static_cast<std::ptrdiff_t>(offset), n,
                static_cast<std::uint8_t*>(out));
    return n;
}

// The converter has no context parameter, so the largest count it was given is kept here, across
// tests, until a test resets it.
std::size_t widest_ansi_call = 0;

// Latin-1, where each byte is the unit of the same value.
std::size_t latin1_to_utf16(const char* in, std::size_t count, std::uint16_t* out,
                            std::size_t room) {
    widest_ansi_call = std::max(widest_ansi_call, count);
    // Reports a count larger than the room; the min below still keeps the writes inside out.
    EXPECT_LE(count, room);
    const std::size_t n = std::min(count, room);
    // Without the cast, a byte such as 0xE9 would become 0xFFE9 where char is signed.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(in[i]);
    return n;
}

struct Result {
    bool tagged;
    std::u16string title;
    std::u16string artist;
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
};

Result read(const Bytes& file_bytes) {
    File f{file_bytes, {}};
    const Id3v2Source source{&f, f.bytes.size(), read_file};
    Id3v2Fields out;
    // The lengths start at a value other than zero, so a reader that gives up without clearing
    // them is caught by the cases that expect empty text.
    out.title.length = 99;
    out.artist.length = 99;
    const bool tagged = read_id3v2(source, latin1_to_utf16, out);
    EXPECT_LE(out.title.length, id3v2_text_room);
    EXPECT_LE(out.artist.length, id3v2_text_room);
    // Each request must lie wholly inside the file. The reader has to clip against the size in its
    // source and cannot lean on read_file returning less than was asked.
    for (const auto& [offset, count] : f.reads) {
        EXPECT_LE(count, id3v2_read_size);
        EXPECT_LE(offset + count, f.bytes.size());
    }
    return {tagged, std::u16string(out.title.units, out.title.units + out.title.length),
            std::u16string(out.artist.units, out.artist.units + out.artist.length), f.reads};
}

struct Case {
    const char* name;
    Bytes file;
    std::u16string title;
    std::u16string artist;
};

// Puts audio after each tag, so bytes that are not part of the tag follow it. Every case must
// count as tagged, even one with no text to find: a valid tag header is enough for that.
void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = read(c.file + audio);
        EXPECT_TRUE(r.tagged);
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.artist, c.artist);
    }
}

} // namespace

TEST(ReadId3v2, TakesVersionsTwoToFourOnly) {
    const Bytes v22 = frame(2, "TT2", latin1("Two")) + frame(2, "TP1", latin1("Band"));
    const Bytes v23 = frame(3, "TIT2", latin1("Three")) + frame(3, "TPE1", latin1("Band"));
    Bytes bad_size = tag(3, v23);
    // Byte 8 is the third of the four size bytes in the header. With its top bit set the size is
    // no longer syncsafe, and the whole tag is refused.
    bad_size[8] |= 0x80;
    struct {
        const char* name;
        Bytes file;
        bool tagged;
        std::u16string title;
    } cases[] = {
        {"2.2", tag(2, v22), true, u"Two"},
        {"2.3", tag(3, v23), true, u"Three"},
        {"2.4", tag(4, frame(4, "TIT2", latin1("Four"))), true, u"Four"},
        {"2.5", tag(5, frame(4, "TIT2", latin1("Five"))), false, u""},
        {"2.1", tag(1, v23), false, u""},
        {"2.2 compressed", tag(2, v22, 0x40), false, u""},
        {"size byte over 0x7F", bad_size, false, u""},
        {"no magic", Bytes{'I', 'D', '4'} + tag(3, v23), false, u""},
        {"header only", tag(3, {}), true, u""},
        {"shorter than a header", bytes("ID3\3\0\0\0\0\0"sv), false, u""},
        {"empty file", {}, false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = read(c.file);
        EXPECT_EQ(r.tagged, c.tagged);
        EXPECT_EQ(r.title, c.title);
        // Small files need one read at most, whether they are accepted or refused.
        EXPECT_LE(r.reads.size(), 1u);
    }
}

TEST(ReadId3v2, DecodesEachTextEncoding) {
    // U+1F3B5, a character outside the basic plane.
    const std::u16string note = u"\U0001F3B5";
    const auto v3 = [](const Bytes& t) { return tag(3, frame(3, "TIT2", t)); };
    // The first byte of a text body picks the encoding: 0 ANSI, 1 UTF-16 with a mark, 2 big-endian
    // UTF-16, 3 UTF-8. In the surrogate case 00 D8 is a high half with no low half after it, so it
    // alone is replaced and the b is kept; the low half at the end is replaced too. An unknown
    // encoding or an empty body gives empty text while the tag still counts.
    expect_cases({
        {"ANSI", v3(latin1("Caf\xE9")), u"Caf\u00E9", u""},
        {"UTF-16 little-endian mark", v3(text(1, le_mark + utf16(u"Ça va " + note, false))),
         u"Ça va " + note, u""},
        {"UTF-16 big-endian mark", v3(text(1, be_mark + utf16(u"Ça va", true))), u"Ça va", u""},
        {"UTF-16 without a mark is little-endian", v3(text(1, utf16(u"Ça va", false))), u"Ça va",
         u""},
        {"UTF-16BE", tag(4, frame(4, "TIT2", text(2, utf16(u"Ελλάδα " + note, true)))),
         u"Ελλάδα " + note, u""},
        {"UTF-8", tag(4, frame(4, "TIT2", text(3, bytes("東京 \xF0\x9F\x8E\xB5")))),
         u"東京 " + note, u""},
        {"UTF-16 odd last byte dropped", v3(text(1, le_mark + utf16(u"ab", false) + Bytes{'c'})),
         u"ab", u""},
        {"UTF-16 lone surrogates replaced",
         v3(text(1, le_mark + utf16(u"a", false) + Bytes{0x00, 0xD8, 'b', 0, 0x00, 0xDC})),
         u"a\uFFFDb\uFFFD", u""},
        {"unknown encoding is absent", v3(text(4, bytes("x"))), u"", u""},
        {"no encoding byte is empty", v3({}), u"", u""},
    });
}

TEST(ReadId3v2, ReplacesBadUtf8) {
    // One mark replaces the longest start of a valid sequence, and decoding goes on at the next
    // byte. E6 9D could begin a character, so the two bytes give one mark. A0 is not allowed after
    // ED, so ED A0 80 gives three marks, one for each byte; F4 90 80 80 gives four for the same
    // reason.
    struct {
        std::string_view in;
        std::u16string out;
    } cases[] = {
        {"a\x80z", u"a\uFFFDz"},                           // lone continuation byte
        {"a\xC3", u"a\uFFFD"},                             // cut at the text's end
        {"a\xE6\x9Dz", u"a\uFFFDz"},                       // three-byte lead, one trail: one mark
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"\xF5\xFF", u"\uFFFD\uFFFD"},
        {"\xF0\x9F\x8E", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
        EXPECT_EQ(read(tag(4, frame(4, "TIT2", text(3, bytes(c.in))))).title, c.out);
    }
}

TEST(ReadId3v2, JoinsSeveralValuesIn24Only) {
    const auto v4 = [](const Bytes& t) { return tag(4, frame(4, "TPE1", t)); };
    const auto v3 = [](const Bytes& t) { return tag(3, frame(3, "TPE1", t)); };
    // Values in 2.4 are separated by a terminator and joined with " / ", empty ones being skipped;
    // 2.3 stops at the first terminator, even when that leaves nothing. A UTF-16 terminator is a
    // zero unit, not any two zero bytes: U+0001 U+0100 in little-endian is 01 00 00 01, and its
    // middle zeros belong to different units. Each value may bring its own mark, and one without a
    // mark keeps the byte order of the value before it.
    expect_cases({
        {"2.4 ANSI", v4(latin1("Ann\0Bob"sv)), u"", u"Ann / Bob"},
        {"2.4 trailing terminators end the text", v4(latin1("Ann\0Bob\0\0\0"sv)), u"",
         u"Ann / Bob"},
        {"2.4 empty values left out", v4(latin1("\0Ann\0\0Bob"sv)), u"", u"Ann / Bob"},
        {"2.4 only terminators", v4(latin1("\0\0"sv)), u"", u""},
        {"2.4 UTF-8", v4(text(3, bytes("Zoë\0Åsa\0"sv))), u"", u"Zoë / Åsa"},
        {"2.4 UTF-16, a mark each",
         v4(text(1, le_mark + utf16(u"Ann", false) + Bytes{0, 0} + be_mark + utf16(u"Bob", true) +
                        Bytes{0, 0})),
         u"", u"Ann / Bob"},
        {"2.4 UTF-16 value without a mark keeps the order before it",
         v4(text(1, be_mark + utf16(u"Ann", true) + Bytes{0, 0} + utf16(u"Bob", true))), u"",
         u"Ann / Bob"},
        {"2.4 UTF-16 mark-only value left out",
         v4(text(1, le_mark + Bytes{0, 0} + le_mark + utf16(u"Bob", false))), u"", u"Bob"},
        {"2.4 UTF-16 terminator is a whole unit",
         v4(text(1, le_mark + utf16(u"\u0001\u0100", false))), u"", u"\u0001\u0100"},
        {"2.4 UTF-16BE", v4(text(2, utf16(u"Ann", true) + Bytes{0, 0} + utf16(u"Bob", true))), u"",
         u"Ann / Bob"},
        {"2.3 ends at the first terminator", v3(latin1("Ann\0Bob"sv)), u"", u"Ann"},
        {"2.3 UTF-16 ends at the first terminator",
         v3(text(1, le_mark + utf16(u"Ann", false) + Bytes{0, 0} + le_mark + utf16(u"Bob", false))),
         u"", u"Ann"},
        {"2.3 empty first value", v3(latin1("\0Bob"sv)), u"", u""},
    });
}

TEST(ReadId3v2, CutsLongTextAtWholeCharacters) {
    const std::u16string note = u"\U0001F3B5";
    const std::string long_text(5000, 'x');
    constexpr std::size_t room = id3v2_text_room;
    const std::u16string kept(room, u'x');
    // The pair would take the room's last unit and one past it: it is left
    // out whole.
    const std::u16string pair_across = std::u16string(room - 1, u'a') + note + u"tail";
    // The pair takes exactly the last two units of the room, so it is kept and only the tail goes.
    const std::u16string pair_inside = std::u16string(room - 2, u'a') + note + u"tail";
    // Values beyond the first 4 KiB of text are not looked at.
    const Bytes late_value = Bytes(id3v2_text_bytes, 0) + bytes("late");
    // The zeros and the five letters come to exactly id3v2_text_bytes, so the value ends on the
    // last byte looked at. The encoding byte is not counted in this.
    const Bytes early_value = Bytes(id3v2_text_bytes - 5, 0) + bytes("early");
    // Earlier tests in the same process also raise this maximum, so it has to start from zero for
    // the check below.
    widest_ansi_call = 0;
    // A separator is written only if at least one unit of the next value fits behind it. After
    // room - 6 units, " / " leaves space for three letters, hence "bcd"; after room - 3 units it
    // would fill the room, so it is left out along with the value.
    expect_cases({
        {"5000 bytes of ANSI", tag(4, frame(4, "TIT2", latin1(long_text))), kept, u""},
        {"5000 bytes, 2.3", tag(3, frame(3, "TIT2", latin1(long_text))), kept, u""},
        {"pair across the cut",
         tag(3, frame(3, "TIT2", text(1, le_mark + utf16(pair_across, false)))),
         pair_across.substr(0, room - 1), u""},
        {"pair inside the room",
         tag(4, frame(4, "TIT2", text(3, bytes(std::string(room - 2, 'a') + "\xF0\x9F\x8E\xB5z")))),
         pair_inside.substr(0, room), u""},
        {"joined values cut",
         tag(4,
             frame(4, "TIT2", latin1(std::string(room - 6, 'a') + std::string(1, '\0') + "bcdef"))),
         std::u16string(room - 6, u'a') + u" / bcd", u""},
        {"no separator without room for a value",
         tag(4, frame(4, "TIT2", latin1(std::string(room - 3, 'a') + std::string(1, '\0') + "b"))),
         std::u16string(room - 3, u'a'), u""},
        {"value after 4 KiB of terminators", tag(4, frame(4, "TIT2", text(0, late_value))), u"",
         u""},
        {"value just within 4 KiB", tag(4, frame(4, "TIT2", text(0, early_value))), u"early", u""},
    });
    // Even with 5000 bytes of ANSI text the converter is handed no more than the room can hold.
    EXPECT_LE(widest_ansi_call, id3v2_text_room);

    const std::u16string cut = std::u16string(3, u'a') + note;
    // The pair takes units 3 and 4. A limit of 4 would split it, so the cut moves back to 3;
    // limits of 5 and 3 fall on character boundaries and stand.
    EXPECT_EQ(utf16_cut(reinterpret_cast<const std::uint16_t*>(cut.data()), cut.size(), 4), 3u);
    EXPECT_EQ(utf16_cut(reinterpret_cast<const std::uint16_t*>(cut.data()), cut.size(), 5), 5u);
    EXPECT_EQ(utf16_cut(reinterpret_cast<const std::uint16_t*>(cut.data()), cut.size(), 3), 3u);
}

TEST(ReadId3v2, FindsFramesAcrossTagLayouts) {
    // Each title and artist exists in a 2.3 and a 2.4 form. The texts are short enough for their
    // size bytes to be the same in both, so the cases with longer texts are the ones that tell
    // plain from syncsafe sizes.
    const Bytes title23 = frame(3, "TIT2", latin1("Song"));
    const Bytes artist23 = frame(3, "TPE1", latin1("Band"));
    const Bytes title24 = frame(4, "TIT2", latin1("Song"));
    const Bytes artist24 = frame(4, "TPE1", latin1("Band"));
    // An album frame is one the reader has no use for and has to step over. It also shows that the
    // walk had begun before padding ended it.
    const Bytes other23 = frame(3, "TALB", latin1("Album"));

    // 0xFF bytes a writer must escape: a byte-order mark, "ÿà" in ANSI and
    // a frame size of 255 in a header.
    const std::string long_name = "\xFF\xE0" + std::string(252, 'n');
    // The artist's body is the encoding byte, FF E0 and 252 letters: 255 bytes. Its size field
    // therefore ends in FF with a zero flag byte after it, and escaping adds a byte inside the
    // header. The reader must undo the escaping before it reads frame headers, or it loses its
    // place.
    const Bytes unsync23 = frame(3, "TIT2", text(1, le_mark + utf16(u"Über", false))) +
                           frame(3, "TPE1", latin1(long_name));

    // 2.4 frame unsynchronisation after a data-length indicator, in a tag
    // whose other frames are not unsynchronised.
    const Bytes title_body = text(1, le_mark + utf16(u"Ÿÿ", false));
    // The indicator holds the length before escaping: 7 bytes for this title, which escaping makes
    // 9. The artist frame has no such flag and contains a genuine FF 00; undoing escapes there
    // would take the zero and break its UTF-16 units.
    const Bytes unsync24 =
        frame(4, "TIT2",
              syncsafe(static_cast<std::uint32_t>(title_body.size())) + unsynchronise(title_body),
              0x03) +
        frame(4, "TPE1", text(1, le_mark + utf16(u"ÿ", false)));

    const Bytes footer = bytes("3DI\4\0\x10") +
                         syncsafe(static_cast<std::uint32_t>(title24.size() + artist24.size()));

    // Sizes of 256 and 200 written plain: the syncsafe reading of the first
    // lands inside the text, of the second is impossible.
    const Bytes plain24 = frame(4, "TIT2", latin1(std::string(255, 's')), 0, true) +
                          frame(4, "TALB", latin1(std::string(199, 'a')), 0, true) +
                          frame(4, "TPE1", latin1("Band"), 0, true);
    // A syncsafe size of 132 whose plain reading, 260, lands on a frame too.
    const Bytes both_land = frame(4, "TIT2", latin1(std::string(131, 's'))) +
                            frame(4, "TALB", latin1(std::string(117, 'a'))) +
                            frame(4, "TPE1", latin1("Band"));

    // Artist and title frames take 15 and 61 bytes. Lowering the tag's size from 76 to 75 puts the
    // last byte of the title outside the tag, though it is still in the file. The title is then
    // dropped whole, not shortened, and the artist before it is kept.
    const Bytes overrun_tail = frame(3, "TIT2", latin1(std::string(50, 'x')));
    Bytes overrun = tag(3, artist23 + overrun_tail);
    overrun[9] = static_cast<std::uint8_t>(overrun[9] - 1);

    // A 2.3 extended header's size leaves out its own four bytes, so 6 means 10 bytes; a 2.4 one
    // counts them, so 6 means 6. When the flag is set but a frame ID stands there, frames are read
    // from that place. A compressed or encrypted frame does not count as the first title, whereas
    // an empty readable one does. In both_land, the title body's 132 bytes and the 128-byte album
    // frame put the artist at 260, where the plain size would also lead, so the syncsafe reading
    // must win.
    expect_cases({
        {"2.3 whole-tag unsynchronisation", tag(3, unsynchronise(unsync23), 0x80), u"Über",
         u"ÿà" + std::u16string(252, u'n')},
        {"2.2 whole-tag unsynchronisation",
         tag(2, unsynchronise(frame(2, "TT2", text(1, le_mark + utf16(u"Über", false)))), 0x80),
         u"Über", u""},
        {"2.4 frame unsynchronisation with a data-length indicator", tag(4, unsync24), u"Ÿÿ", u"ÿ"},
        {"2.4 tag flag: every frame unsynchronised",
         tag(4, frame(4, "TIT2", unsynchronise(text(1, le_mark + utf16(u"ÿ", false)))), 0x80), u"ÿ",
         u""},
        {"2.4 footer", tag(4, title24 + artist24, 0x10) + footer, u"Song", u"Band"},
        {"2.4 plain sizes", tag(4, plain24), std::u16string(255, u's'), u"Band"},
        {"2.4 syncsafe size where both readings land", tag(4, both_land), std::u16string(131, u's'),
         u"Band"},
        {"2.2 frames", tag(2, frame(2, "TP1", latin1("Band")) + frame(2, "TT2", latin1("Song"))),
         u"Song", u"Band"},
        {"2.2 names in a 2.3 tag",
         tag(3, frame(3, "TT2\0"sv, latin1("Song")) + frame(3, "TP1\0"sv, latin1("Band"))), u"Song",
         u"Band"},
        {"2.2 names in 2.4 stop the walk", tag(4, frame(4, "TP1\0"sv, latin1("Band")) + title24),
         u"", u""},
        {"2.3 extended header", tag(3, Bytes{0, 0, 0, 6, 0, 0, 0, 0, 0, 0} + title23, 0x40),
         u"Song", u""},
        {"2.3 extended header with CRC",
         tag(3, Bytes{0, 0, 0, 10, 0x80, 0, 0, 0, 0, 0, 1, 2, 3, 4} + title23, 0x40), u"Song", u""},
        {"2.4 extended header", tag(4, Bytes{0, 0, 0, 6, 1, 0} + title24, 0x40), u"Song", u""},
        {"2.4 extended header with CRC",
         tag(4, Bytes{0, 0, 0, 12, 1, 0x20, 5, 1, 2, 3, 4, 5} + title24, 0x40), u"Song", u""},
        {"extended header flag without one, 2.3", tag(3, title23 + artist23, 0x40), u"Song",
         u"Band"},
        {"extended header flag without one, 2.4", tag(4, title24 + artist24, 0x40), u"Song",
         u"Band"},
        {"2.4 extended header too small", tag(4, Bytes{0, 0, 0, 3, 1, 0} + title24, 0x40), u"",
         u""},
        {"extended header past the tag", tag(3, Bytes{0, 0, 1, 0, 0, 0} + title23, 0x40), u"", u""},
        {"2.3 grouping byte", tag(3, frame(3, "TIT2", Bytes{7} + latin1("Song"), 0x20)), u"Song",
         u""},
        {"2.4 grouping byte and data-length indicator",
         tag(4, frame(4, "TIT2", Bytes{7, 0, 0, 0, 5} + latin1("Song"), 0x41)), u"Song", u""},
        {"2.3 compressed and encrypted frames absent",
         tag(3, frame(3, "TIT2", Bytes{0, 0, 0, 9} + latin1("Zipped"), 0x80) +
                    frame(3, "TPE1", Bytes{1} + latin1("Secret"), 0x40) + title23 + artist23),
         u"Song", u"Band"},
        {"2.4 compressed and encrypted frames absent",
         tag(4, frame(4, "TIT2", Bytes{0, 0, 0, 9} + latin1("Zipped"), 0x09) +
                    frame(4, "TPE1", Bytes{1} + latin1("Secret"), 0x04) + title24 + artist24),
         u"Song", u"Band"},
        {"first title wins, even empty",
         tag(3, frame(3, "TIT2", latin1("")) + frame(3, "TIT2", latin1("Second"))), u"", u""},
        {"first title wins", tag(3, title23 + frame(3, "TIT2", latin1("Second"))), u"Song", u""},
        {"padding ends the frames", tag(3, other23 + Bytes(4, 0) + title23), u"", u""},
        {"invalid frame ID ends the frames", tag(3, bytes("TiT2\0\0\0\1\0\0x") + title23), u"",
         u""},
        {"frame overrunning the tag", overrun, u"", u"Band"},
        {"zero-size frame walked over", tag(3, frame(3, "TALB", {}) + title23), u"Song", u""},
    });
}

TEST(ReadId3v2, TruncatedFileKeepsWhatIsWhole) {
    const Bytes full =
        tag(3, frame(3, "TIT2", latin1("Song")) + frame(3, "TPE1", latin1("Band")), 0, 3000);
    // The header takes 10 bytes and each frame 15, so the title is whole from 25 bytes on and the
    // artist from 40. The cuts at 24 and 39 leave out just the last letter. The tag's size
    // promises over 3000 bytes that are not there, and one read must still be enough.
    for (std::size_t cut : {10u, 24u, 25u, 39u, 40u, 100u}) {
        SCOPED_TRACE(cut);
        const Result r = read(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_TRUE(r.tagged);
        EXPECT_EQ(r.title, cut >= 25 ? u"Song" : u"");
        EXPECT_EQ(r.artist, cut >= 40 ? u"Band" : u"");
        EXPECT_EQ(r.reads.size(), 1u);
    }
}

TEST(ReadId3v2, ReadsOneHeaderBeyondABigPicture) {
    // Far bigger than the first read, so the frames behind it are reachable only by using the
    // picture's size to jump.
    Bytes picture = bytes("\0image/jpeg\0\3\0"sv) + Bytes(300 * 1024, 0xA5);
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        // A tag holding nothing but the picture is as long as the offset at which the title's
        // header begins in the full file.
        const Bytes before = tag(version, frame(version, "APIC", picture));
        const Bytes file =
            tag(version,
                frame(version, "APIC", picture) + frame(version, "TIT2", latin1("Song")) +
                    frame(version, "TPE1", latin1("Band")),
                0, 2048) +
            audio;
        const Result r = read(file);
        EXPECT_EQ(r.title, u"Song");
        EXPECT_EQ(r.artist, u"Band");
        // The second read starts at the title's header and must bring the artist along with it;
        // none of the picture beyond the first read is fetched.
        ASSERT_EQ(r.reads.size(), 2u);
        EXPECT_EQ(r.reads[0], std::make_pair(std::uint64_t{0}, id3v2_first_read));
        EXPECT_EQ(r.reads[1].first, before.size());
    }
}

TEST(ReadId3v2, WalksManyFramesWithinItsBudget) {
    // The explicit length of 4 keeps the zero between the key and its value inside the string.
    const Bytes txxx = frame(3, "TXXX", latin1(std::string("key\0", 4) + std::string(40, 'v')));
    const Bytes title = frame(3, "TIT2", latin1("Song"));
    // Frames bigger than a read: each further header costs one read.
    const Bytes big = frame(3, "PRIV", Bytes(5000, 1));
    const Bytes tiny = frame(3, "PCNT", Bytes{1});
    // Two limits are tested from both sides: 512 frames and 65 reads. The first read covers the
    // first big frame's header, and each big frame passed costs another, so 64 of them bring the
    // title in on read 65. The unsynchronised tags contain no escapes, but their flag makes the
    // reader go through all the bytes instead of jumping: 60 big frames then exceed the budget,
    // though 64 fit without the flag.
    struct {
        const char* name;
        Bytes file;
        std::u16string title;
        std::size_t most_reads;
    } cases[] = {
        {"80 TXXX before the title", tag(3, repeat(txxx, 80) + title), u"Song", 3},
        {"title as frame 512", tag(3, repeat(tiny, 511) + title), u"Song", 3},
        {"title as frame 513", tag(3, repeat(tiny, 512) + title), u"", 3},
        {"title behind 64 big frames", tag(3, repeat(big, 64) + title), u"Song", 65},
        {"title behind 65 big frames", tag(3, repeat(big, 65) + title), u"", 65},
        // The title's header is in the last read the budget allows, the rest
        // of its text would need one more.
        {"title text past the budget",
         tag(3, repeat(big, 64) + frame(3, "TIT2", latin1(std::string(5000, 't')))), u"", 65},
        {"unsynchronised tag read through", tag(3, repeat(big, 40) + title, 0x80), u"Song", 65},
        {"unsynchronised tag past the budget", tag(3, repeat(big, 60) + title, 0x80), u"", 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = read(c.file + audio);
        EXPECT_EQ(r.title, c.title);
        // An upper bound, so that a reader needing fewer reads still passes.
        EXPECT_LE(r.reads.size(), c.most_reads);
    }
}

namespace {

// The FF E0 in here becomes FF 00 E0 when unsynchronised, so a copy that did not undo the escaping
// would come out a byte too long.
const Bytes jpeg_data = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0xFF, 0xD9};
const Bytes png_data = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H'};

// An APIC frame's body (2.3, 2.4), or a PIC one's (2.2).
Bytes picture_body(int version, std::uint8_t type, const Bytes& data,
                   const Bytes& description = bytes("desc\0"sv), std::uint8_t encoding = 0) {
    // The declared type is JPEG even when the data is PNG. The cases that expect png therefore
    // show that the format is told from the picture's first bytes. In 2.2 the field is three
    // letters with no terminator; later versions have a MIME type ended by a zero.
    const Bytes format = version == 2 ? bytes("JPG") : bytes("image/jpeg\0"sv);
    return Bytes{encoding} + format + Bytes{type} + description + data;
}

struct FoundPicture {
    TagPicture picture;
    Bytes data;
};

// Appends, so pieces handed over one after another join up in order.
bool append_bytes(void* context, const std::uint8_t* b, std::size_t count) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), b, b + count);
    return true;
}

// Searching and copying are separate steps over one source. The File must outlive both, as the
// source only points to it, and copying is tried only for a picture that was found.
FoundPicture picture_of(const Bytes& file_bytes) {
    File f{file_bytes, {}};
    const Id3v2Source source{&f, f.bytes.size(), read_file};
    FoundPicture out{find_tag_picture(source), {}};
    if (out.picture.found)
        copy_tag_picture(source, out.picture, append_bytes, &out.data);
    return out;
}

TEST(TagPicture, FrontCoverFirstElseTheFirst) {
    struct Case {
        const char* name;
        Bytes file;
        // Null where only the format is checked and the copied bytes are not compared.
        const Bytes* data;
        PictureFormat format;
    };
    // Picture type 3 is the front cover and wins over an earlier picture of another type; without
    // one, the first picture is taken. The UTF-16 description ends in 64 00 00 00: the first two
    // zeros next to each other belong to different units, and stopping there would leave a stray
    // zero in front of the picture.
    const Case cases[] = {
        {"front after another",
         tag(3, frame(3, "APIC", picture_body(3, 4, png_data)) +
                    frame(3, "APIC", picture_body(3, 3, jpeg_data))) +
             audio,
         &jpeg_data, PictureFormat::jpeg},
        {"no front: the first",
         tag(4, frame(4, "TIT2", latin1("Song")) + frame(4, "APIC", picture_body(4, 0, png_data)) +
                    frame(4, "APIC", picture_body(4, 4, jpeg_data))),
         &png_data, PictureFormat::png},
        {"2.2 PIC", tag(2, frame(2, "TT2", latin1("x")) + frame(2, "PIC", picture_body(2, 3, png_data))),
         &png_data, PictureFormat::png},
        {"UTF-16 description with a zero in a unit",
         tag(3, frame(3, "APIC",
                      picture_body(3, 3, jpeg_data, le_mark + utf16(u"\u0100d", false) + Bytes{0, 0},
                                   1))),
         &jpeg_data, PictureFormat::jpeg},
        {"2.4 frame unsynchronised",
         tag(4, frame(4, "APIC", unsynchronise(picture_body(4, 3, jpeg_data)), 0x02)), &jpeg_data,
         PictureFormat::jpeg},
        {"2.3 tag unsynchronised",
         Bytes{'I', 'D', '3', 3, 0, 0x80} +
             [] {
                 // Escaped before it is measured, because the tag's size counts the bytes as they
                 // are stored.
                 const Bytes body = unsynchronise(frame(3, "APIC", picture_body(3, 3, png_data)));
                 return syncsafe(static_cast<std::uint32_t>(body.size())) + body;
             }(),
         &png_data, PictureFormat::png},
        {"another format",
         tag(3, frame(3, "APIC", picture_body(3, 3, bytes("GIF89a....")))), nullptr,
         PictureFormat::other},
    };
    for (const Case& c : cases) {
        const FoundPicture found = picture_of(c.file);
        ASSERT_TRUE(found.picture.found) << c.name;
        EXPECT_EQ(found.picture.format, c.format) << c.name;
        EXPECT_FALSE(found.picture.too_big) << c.name;
        if (c.data != nullptr)
            EXPECT_EQ(found.data, *c.data) << c.name;
    }
}

TEST(TagPicture, NoneWithoutAWholeFrame) {
    // The search for a terminator has to stop at the frame's end. A frame in which the MIME type
    // or the description has none gives no picture at all, not one with empty data.
    const Bytes cases[] = {
        audio,
        tag(3, frame(3, "TIT2", latin1("Song"))),
        // The description never ends.
        tag(3, frame(3, "APIC", Bytes{0} + bytes("image/png\0"sv) + Bytes{3} + bytes("abc"))),
        // The MIME type never ends.
        tag(3, frame(3, "APIC", Bytes{0} + bytes("image/png"))),
    };
    for (const Bytes& file : cases)
        EXPECT_FALSE(picture_of(file).picture.found);
}

TEST(TagPicture, PastTheLimitIsTooBig) {
    // The limit is inclusive: exactly tag_picture_most bytes are accepted, and one more sets
    // too_big. The count is of the picture's data alone, without the type, description and headers
    // around it.
    for (const std::uint64_t extra : {std::uint64_t{0}, std::uint64_t{1}}) {
        Bytes data = jpeg_data;
        // Growing the data keeps the JPEG bytes at its start, so the format is still recognised
        // and is reported even for a picture that is too big.
        data.resize(tag_picture_most + extra, 0x55);
        File f{tag(3, frame(3, "APIC", picture_body(3, 3, data))), {}};
        const Id3v2Source source{&f, f.bytes.size(), read_file};
        const TagPicture picture = find_tag_picture(source);
        ASSERT_TRUE(picture.found);
        EXPECT_EQ(picture.format, PictureFormat::jpeg);
        EXPECT_EQ(picture.too_big, extra > 0);
    }
}

} // namespace
