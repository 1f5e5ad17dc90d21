// The ID3v2 reader against TagLib. Over files that real writers tagged, both
// must read what the writer was given (the reader cut to its room); where
// TagLib is known to read otherwise, a fixture shows the reading the reader
// gives and TagLib does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>

#include "catalogue/id3v2.h"
#include "catalogue/tag.h"
#include "tests/support/latin1.h"

using namespace std::string_view_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both sides are brought to this form before they are compared, as UTF-16 units. An empty string
// stands for a missing tag as well as for an empty field.
struct Reading {
    std::u16string title;
    std::u16string artist;
};

// Asks TagLib for the text as little-endian UTF-16 and joins the bytes in pairs, low byte first:
// E7 00 becomes 0x00E7. The casts to unsigned char matter where char is signed: without them E7
// would be sign-extended and the unit would come out as 0xFFE7.
std::u16string from_taglib(const TagLib::String& s) {
    const TagLib::ByteVector le = s.data(TagLib::String::UTF16LE);
    std::u16string out;
    // Written as i + 1 < size because size() is unsigned: size() - 1 would wrap round on an empty
    // text.
    for (unsigned i = 0; i + 1 < le.size(); i += 2)
        out += static_cast<char16_t>(static_cast<unsigned char>(le[i]) |
                                     static_cast<unsigned char>(le[i + 1]) << 8);
    return out;
}

// The tag belongs to the file object, so its texts are copied out here while the file still lives.
Reading taglib_reading(TagLib::MPEG::File& file) {
    const TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    if (tag == nullptr)
        return {};
    return {from_taglib(tag->title()), from_taglib(tag->artist())};
}

Reading taglib_read(const std::string& path) {
    // The false leaves out the audio properties, as only the tags are compared.
    TagLib::MPEG::File file(path.c_str(), false);
    return taglib_reading(file);
}

Reading taglib_read(const Bytes& bytes) {
    TagLib::ByteVector data(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<unsigned>(bytes.size()));
    // TagLib does not take over a stream passed by pointer. Declared before the file, it is
    // destroyed after it and so outlives every read.
    TagLib::ByteVectorStream stream(data);
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    return taglib_reading(file);
}

// TagLib reads encoding 0 as Latin-1; so does the reader here.
std::u16string text_of(const Id3v2Text& t) {
    // The length alone says where the text ends; no terminating zero is looked for.
    return std::u16string(t.units, t.units + t.length);
}

// The other two overloads end here, so a file on disk and bytes in memory go through the same
// reader and differ only in the callback that fetches the bytes.
Reading reader_read(const Id3v2Source& source) {
    Id3v2Fields out;
    read_id3v2(source, latin1_to_utf16, out);
    return {text_of(out.title), text_of(out.artist)};
}

// As the module reads a track: through the C runtime's file.
std::size_t read_file(void* context, std::uint64_t offset, void* out, std::size_t count) {
    // The context is the FILE* that reader_read put into the source. Each call seeks for itself,
    // so the reader may ask for offsets in any order. A failed seek counts as nothing read, and
    // near the end of the file fread returns the shorter count.
    std::FILE* file = static_cast<std::FILE*>(context);
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
        return 0;
    return std::fread(out, 1, count, file);
}

Reading reader_read(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    // The size comes from the position at the end of the file. Nothing has to rewind it, since
    // read_file seeks before each read. The file must stay open until the reading is done, as the
    // source only borrows it.
    std::fseek(file, 0, SEEK_END);
    const Id3v2Source source{file, static_cast<std::uint64_t>(std::ftell(file)), read_file};
    const Reading r = reader_read(source);
    std::fclose(file);
    return r;
}

// Keeps to the same rules as read_file: it returns the count really copied, and 0 from the end on.
// Of 10 bytes, a request for 4 at offset 8 gives 2. The offset is tested first because the
// unsigned subtraction below would otherwise wrap.
std::size_t read_bytes(void* context, std::uint64_t offset, void* out, std::size_t count) {
    const Bytes& bytes = *static_cast<const Bytes*>(context);
    if (offset >= bytes.size())
        return 0;
    const std::size_t n = std::min<std::size_t>(count, bytes.size() - offset);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n,
                static_cast<std::uint8_t*>(out));
    return n;
}

Reading reader_read(const Bytes& bytes) {
    // The const_cast is there only because the context is a plain void*; read_bytes turns it back
    // into a const reference and does not write to it.
    const Id3v2Source source{const_cast<Bytes*>(&bytes), bytes.size(), read_bytes};
    return reader_read(source);
}

// Shortens a full text to what the reader has room for, with utf16_cut choosing the length, so
// that a long title does not count as a disagreement.
std::u16string cut(const std::u16string& s) {
    return s.substr(
        0, utf16_cut(reinterpret_cast<const std::uint16_t*>(s.data()), s.size(), id3v2_text_room));
}

// Four digits make one unit, low byte first: "E700" gives 0x00E7. An empty field gives an empty
// text, and fewer than four digits left at the end are ignored.
std::u16string from_hex(const std::string& hex) {
    std::u16string out;
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4)
        out += static_cast<char16_t>(std::stoul(hex.substr(i, 2), nullptr, 16) |
                                     std::stoul(hex.substr(i + 2, 2), nullptr, 16) << 8);
    return out;
}

// The kind decides which test takes the entry; written is what the tagging program was given, and
// so the expected text.
struct Entry {
    std::string path;
    std::string kind;
    Reading written;
};

// A line is name, kind, title and artist: the first three end at a tab, the last at the line's
// end. Title and artist are in hex, so no tab or line break within them can upset the split. A
// manifest that cannot be opened gives an empty list, not an error.
std::vector<Entry> corpus() {
    std::ifstream manifest(ORACLE_CORPUS "/manifest.tsv");
    std::vector<Entry> entries;
    std::string name, kind, title, artist;
    while (std::getline(manifest, name, '\t') && std::getline(manifest, kind, '\t') &&
           std::getline(manifest, title, '\t') && std::getline(manifest, artist))
        entries.push_back({ORACLE_CORPUS "/" + name, kind, {from_hex(title), from_hex(artist)}});
    return entries;
}

// Used in failure messages only; no comparison depends on it.
std::string shown(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\\u" + std::to_string(c);
    return out;
}

// Takes a string_view so that zeros inside the text survive: "\0Song"sv is five bytes, where a
// plain C string would end at the first.
Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes frame(int version, std::string_view id, const Bytes& body, std::uint8_t format = 0) {
    const std::size_t n = body.size();
    const Bytes size =
        version == 4
            ? Bytes{static_cast<std::uint8_t>(n >> 21 & 0x7F),
                    static_cast<std::uint8_t>(n >> 14 & 0x7F),
                    static_cast<std::uint8_t>(n >> 7 & 0x7F), static_cast<std::uint8_t>(n & 0x7F)}
            : Bytes{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    return bytes(id) + size + Bytes{0, format} + body;
}

// The size counts the frames and the padding but not the ten header bytes. Two 15-byte frames and
// 256 of padding make 286, stored as 02 1E. Only the two low size bytes are filled, so the body
// must stay below 16384 bytes. What follows the body lies outside the tag and stands for the
// audio.
Bytes tag(int version, const Bytes& frames, std::uint8_t flags = 0) {
    const Bytes body = frames + Bytes(256, 0);
    const std::size_t n = body.size();
    return Bytes{'I',
                 'D',
                 '3',
                 static_cast<std::uint8_t>(version),
                 0,
                 flags,
                 0,
                 0,
                 static_cast<std::uint8_t>(n >> 7 & 0x7F),
                 static_cast<std::uint8_t>(n & 0x7F)} +
           body + Bytes{0xFF, 0xFB, 0x90, 0x64} + Bytes(400, 0);
}

// Adds no byte-order mark; the cases that test its absence rely on this.
Bytes utf16le(std::u16string_view s) {
    Bytes out;
    for (char16_t c : s) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

} // namespace

TEST(Id3v2Oracle, AgreesWithTagLibOnWrittenFiles) {
    const std::vector<Entry> entries = corpus();
    // Without this an absent manifest would let the test pass, as the loop would have nothing to
    // check.
    ASSERT_FALSE(entries.empty()) << "no manifest in " ORACLE_CORPUS;
    for (const Entry& e : entries) {
        if (e.kind != "agree")
            continue;
        SCOPED_TRACE(e.path);
        const Reading taglib = taglib_read(e.path);
        const Reading reader = reader_read(e.path);
        // TagLib is held to the whole written text first, so the cut version of its reading is a
        // sound measure for the reader below.
        EXPECT_EQ(taglib.title, e.written.title);
        EXPECT_EQ(taglib.artist, e.written.artist);
        EXPECT_EQ(reader.title, cut(taglib.title));
        EXPECT_EQ(reader.artist, cut(taglib.artist));
    }
}

// TagLib joins several values in its own way; the reader's " / " is what the
// writer's values give.
TEST(Id3v2Oracle, JoinsSeveralValuesWhereTagLibDiffers) {
    for (const Entry& e : corpus()) {
        if (e.kind != "joined")
            continue;
        SCOPED_TRACE(e.path);
        const Reading taglib = taglib_read(e.path);
        const Reading reader = reader_read(e.path);
        EXPECT_EQ(reader.title, e.written.title);
        EXPECT_EQ(reader.artist, e.written.artist);
        // These fail once TagLib reads a joined file as the writer meant it. An entry of this kind
        // must therefore differ in both title and artist.
        EXPECT_NE(taglib.title, e.written.title) << "TagLib: " << shown(taglib.title);
        EXPECT_NE(taglib.artist, e.written.artist) << "TagLib: " << shown(taglib.artist);
    }
}

TEST(Id3v2Oracle, ReadsRightWhereTagLibIsKnownWrong) {
    // The first byte of a text frame's body names its encoding: 0 is Latin-1, 1 is UTF-16 and 3 is
    // UTF-8.
    const Bytes title23 = frame(3, "TIT2", bytes("\0Song"sv));
    const Bytes artist23 = frame(3, "TPE1", bytes("\0Band"sv));
    // A grouping byte, 0x81 here, comes before the encoding byte and has to be skipped. With
    // several values, a zero at the end adds no further value and an empty one between two others
    // is dropped: Ann, nothing, Bob gives "Ann / Bob".
    struct {
        const char* name;
        Bytes file;
        Reading right;
    } cases[] = {
        // 2.3 counts the extended header's size without its own four bytes.
        {"2.3 extended header",
         tag(3, Bytes{0, 0, 0, 6, 0, 0, 0, 0, 0, 0} + title23 + artist23, 0x40),
         {u"Song", u"Band"}},
        {"2.3 extended header with CRC",
         tag(3, Bytes{0, 0, 0, 10, 0x80, 0, 0, 0, 0, 0, 9, 8, 7, 6} + title23 + artist23, 0x40),
         {u"Song", u"Band"}},
        {"UTF-16 without a byte-order mark",
         tag(3, frame(3, "TIT2", Bytes{1} + utf16le(u"Ça va")) + artist23),
         {u"Ça va", u"Band"}},
        {"2.4 UTF-16 without a byte-order mark",
         tag(4, frame(4, "TIT2", Bytes{1} + utf16le(u"Ça va") + Bytes{0, 0}) +
                    frame(4, "TPE1", bytes("\0Band"sv))),
         {u"Ça va", u"Band"}},
        {"2.3 grouping byte",
         tag(3, frame(3, "TIT2", bytes("\x81\0Song"sv), 0x20) + artist23),
         {u"Song", u"Band"}},
        {"2.4 grouping byte",
         tag(4,
             frame(4, "TIT2", bytes("\x81\3Song"sv), 0x40) + frame(4, "TPE1", bytes("\3Band"sv))),
         {u"Song", u"Band"}},
        {"2.4 several values",
         tag(4,
             frame(4, "TIT2", bytes("\3One\0Two\0"sv)) + frame(4, "TPE1", bytes("\0Ann\0\0Bob"sv))),
         {u"One / Two", u"Ann / Bob"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reader = reader_read(c.file);
        const Reading taglib = taglib_read(c.file);
        EXPECT_EQ(reader.title, c.right.title);
        EXPECT_EQ(reader.artist, c.right.artist);
        // One wrong field is enough here, because several cases spoil only the title and leave the
        // artist frame plain.
        EXPECT_TRUE(taglib.title != c.right.title || taglib.artist != c.right.artist)
            << "TagLib now reads this right: " << shown(taglib.title) << ", "
            << shown(taglib.artist);
    }
}

namespace {

// A year or track of 0 means there is none.
struct Numbers {
    std::u16string album;
    unsigned year;
    unsigned track;
};

struct NumbersEntry {
    std::string path;
    std::string kind;
    Numbers written;
};

// Read like corpus(), with five fields. Year and track must be digits, 0 for none: std::stoul
// throws on an empty field.
std::vector<NumbersEntry> numbers_corpus() {
    std::ifstream manifest(ORACLE_CORPUS "/numbers.tsv");
    std::vector<NumbersEntry> entries;
    std::string name, kind, album, year, track;
    while (std::getline(manifest, name, '\t') && std::getline(manifest, kind, '\t') &&
           std::getline(manifest, album, '\t') && std::getline(manifest, year, '\t') &&
           std::getline(manifest, track))
        entries.push_back({ORACLE_CORPUS "/" + name,
                           kind,
                           {from_hex(album), static_cast<unsigned>(std::stoul(year)),
                            static_cast<unsigned>(std::stoul(track))}});
    return entries;
}

// Takes the base class so that the combined tag and the ID3v1 tag can both be passed. A null tag
// gives the same values as an empty one.
Numbers taglib_numbers(const TagLib::Tag* tag) {
    if (tag == nullptr)
        return {u"", 0, 0};
    return {from_taglib(tag->album()), tag->year(), tag->track()};
}

// As the catalogue keeps them: the album cut to its room, the year as a
// number, 0 for none.
Numbers catalogue_numbers(const std::string& path, bool id3v2) {
    // Zeroed first, so that what the reading does not fill in counts as absent.
    TagRecord record{};
    read_track_tags(path.c_str(), id3v2, latin1_to_utf16, record);
    Numbers n{
        u"",
        record.year[0] ? static_cast<unsigned>(std::stoul(std::string(record.year, year_size))) : 0,
        record.track};
    if (record.unicode) {
        const TagText& text = record.text;
        // Artist, title and album lie one after another in units, with no separators: with an
        // artist of 4 units and a title of 5, the album starts at unit 9.
        const std::uint16_t* album = text.units + text.artist_length + text.title_length;
        n.album.assign(album, album + text.album_length);
    } else if (record.has_tag) {
        // Without Unicode text the album comes from the raw tag, each byte widened to the unit of
        // the same value, which is Latin-1: E7 becomes 0x00E7.
        const char* album = reinterpret_cast<const char*>(record.tag) + tag_album_offset;
        for (std::size_t i = 0; i < tag_album_length(record.tag); ++i)
            n.album += static_cast<char16_t>(static_cast<unsigned char>(album[i]));
    }
    return n;
}

// Like cut(), but with the room the catalogue has for an album.
std::u16string album_cut(const std::u16string& album) {
    return album.substr(0, utf16_cut(reinterpret_cast<const std::uint16_t*>(album.data()),
                                     album.size(), album_room));
}

} // namespace

// The album, year and track of what the writers tagged, as TagLib reads them
// (its combined tag: ID3v2, else ID3v1) and as the catalogue keeps them. A
// year written only as the release date (TDRL) TagLib does not read; the
// catalogue takes it when there is no other.
TEST(Id3v2Oracle, AlbumYearAndTrackAgreeWithTagLib) {
    const std::vector<NumbersEntry> entries = numbers_corpus();
    ASSERT_FALSE(entries.empty()) << "no numbers.tsv in " ORACLE_CORPUS;
    for (const NumbersEntry& e : entries) {
        SCOPED_TRACE(e.path);
        TagLib::MPEG::File file(e.path.c_str(), false);
        const Numbers taglib = taglib_numbers(file.tag());
        const bool release = e.kind == "release";
        EXPECT_EQ(taglib.album, e.written.album);
        // Expecting 0 for a release date also shows when TagLib starts to read it.
        EXPECT_EQ(taglib.year, release ? 0 : e.written.year);
        EXPECT_EQ(taglib.track, e.written.track);
        const Numbers catalogue = catalogue_numbers(e.path, true);
        EXPECT_EQ(catalogue.album, album_cut(taglib.album));
        EXPECT_EQ(catalogue.year, release ? e.written.year : taglib.year);
        EXPECT_EQ(catalogue.track, taglib.track);
        // Without ID3v2 reading, the ID3v1 tag alone.
        const Numbers v1 = taglib_numbers(file.ID3v1Tag());
        // The false turns ID3v2 reading off. For a file with no ID3v1 tag both sides must come out
        // as an empty album and zeros.
        const Numbers raw = catalogue_numbers(e.path, false);
        EXPECT_EQ(raw.album, v1.album);
        EXPECT_EQ(raw.year, v1.year);
        EXPECT_EQ(raw.track, v1.track);
    }
}
