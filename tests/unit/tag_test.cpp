/*
 * Checks how ID3 tags are read from track files and how a track's path is put together. The
 * helpers build whole files in memory, in the order ID3v2 tag, audio, ID3v1 block; TempDir puts
 * them on disk, and the tests read them back through read_tag or read_track_tags and compare the
 * results. One test runs over the shared ID3v1 suite instead and carries the tags on through
 * compose_title. The path tests need no disk: they fill a Settings value and look at what
 * compose_track_path writes and returns.
 */
#include "catalogue/tag.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "playback/advance.h"
#include "playback/title.h"
#include "settings/settings.h"
#include "tests/support/id3v2_file.h"
#include "tests/support/latin1.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives a test a folder of its own, removed with its contents when the object goes out of scope,
// also when an ASSERT returns from the test early.
class TempDir {
public:
    // The process id keeps parallel runs apart, and the test's name keeps the tests of one run
    // apart. current_test_info() is null outside a running test, so a TempDir has to be made
    // inside a test body, not as a global.
    TempDir()
        : path_(fs::temp_directory_path() /
                ("tunebridge-tag-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        // A process id can come round again, so files left by a run that died are cleared before
        // the folder is made.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }

    // Opening truncates, so a short case written over a longer one under the same name leaves no
    // old bytes at the end. The stream is a temporary that closes with its statement, so a reader
    // given the returned path finds the bytes flushed.
    std::string write(const std::string& name, const Bytes& bytes) const {
        const fs::path file = path_ / name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
    // Joins the path and creates nothing, which lets a test name a file that is absent.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// A tag body whose every byte is distinct from its neighbours, so a shifted
// read shows up.
Bytes sample_body() {
    // tag_size is the 128-byte block less its 3 magic bytes, 125, so the values run from 0x20 to
    // 0x9C without wrapping.
    Bytes body(tag_size);
    for (std::size_t i = 0; i < tag_size; ++i)
        body[i] = static_cast<std::uint8_t>(0x20 + i);
    return body;
}

// Puts the magic right before the body. With a body of tag_size bytes it lands 128 bytes from the
// end whatever the audio length, and with no audio the result is the bare 128-byte block. The 0xFF
// filler cannot be mistaken for a magic letter.
Bytes track(std::size_t audio, const char* magic, const Bytes& body) {
    Bytes bytes(audio, 0xFF);
    bytes.insert(bytes.end(), magic, magic + 3);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The stream buffer iterators take every byte, white space included. A file that does not open
// gives an empty vector.
Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ReadTag, TellsTaggedFromUntaggedFiles) {
    const Bytes body = sample_body();
    Bytes crlf_body = body;
    // Bytes that a text-mode read would change or stop at, and zeros that would end a C string.
    // They go near the start and at the very end of the body, so a dropped byte shows up as a
    // shift or a short read.
    const std::uint8_t controls[] = {'\r', '\n', 0x1A, 0, 0, '\r', '\n', 0x1A};
    std::copy(std::begin(controls), std::end(controls), crlf_body.begin() + 3);
    std::copy(std::begin(controls), std::end(controls), crlf_body.end() - sizeof controls);

    // The file is 300 + 3 + 125 = 428 bytes, so the magic belongs at offset 300. It is overwritten
    // there and planted at offsets 10 and 301 instead: neither a search through the file nor a
    // read that is one byte off may count as a hit.
    Bytes magic_elsewhere = track(300, "TAG", body);
    std::memcpy(magic_elsewhere.data() + magic_elsewhere.size() - 128, "XYZ", 3);
    std::memcpy(magic_elsewhere.data() + 10, "TAG", 3);
    // This copy has to follow the one of "XYZ", whose last two letters it covers: the bytes from
    // offset 300 end up as X, T, A, G.
    std::memcpy(magic_elsewhere.data() + magic_elsewhere.size() - 127, "TAG", 3);

    // The magic at the start, where a reader clamping its seek would look.
    Bytes tagged_127 = track(0, "TAG", body);
    tagged_127.pop_back();

    // expected stays empty for untagged files, as the buffer is compared only after a hit.
    struct Case {
        const char* name;
        Bytes bytes;
        bool tagged;
        Bytes expected;
    } cases[] = {
        {"upper case magic", track(576, "TAG", body), true, body},
        {"lower case magic", track(576, "tag", body), true, body},
        {"mixed case magic", track(576, "TaG", body), true, body},
        {"exactly 128 bytes", track(0, "TAG", body), true, body},
        {"CR LF and 0x1A kept", track(40, "TAG", crlf_body), true, crlf_body},
        {"near miss magic", track(576, "TAH", body), false, {}},
        {"magic not at 128 from the end", magic_elsewhere, false, {}},
        {"127 bytes", tagged_127, false, {}},
        {"100 bytes", Bytes(100, 'T'), false, {}},
        {"empty", {}, false, {}},
    };

    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A zeroed buffer for each case keeps the body found in an earlier case from passing for
        // this one's.
        std::uint8_t tag[tag_size] = {};
        ASSERT_EQ(read_tag(dir.write("track.mp3", c.bytes).c_str(), tag), c.tagged);
        if (c.tagged)
            EXPECT_EQ(Bytes(tag, tag + tag_size), c.expected);
    }
}

// A missing file gives the same false as a file without a tag.
TEST(ReadTag, MissingFileIsUntagged) {
    TempDir dir;
    std::uint8_t tag[tag_size] = {};
    EXPECT_FALSE(read_tag(dir.file("absent.mp3").c_str(), tag));
}

// Folder and name are joined as they stand. Without directory_set the stored folder is ignored in
// favour of "MP3/". With it no separator is added, so a folder lacking its final backslash runs
// into the name, and an empty folder leaves the bare name.
TEST(ComposeTrackPath, JoinsFolderAndName) {
    struct Case {
        bool directory_set;
        const char* directory;
        const char* expected;
    } cases[] = {
        {false, "D:\\Music\\", "MP3/song.mp3"},
        {true, "D:\\Music\\", "D:\\Music\\song.mp3"},
        {true, "D:\\Music", "D:\\Musicsong.mp3"},
        {true, "", "song.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Settings s = default_settings;
        s.directory_set = c.directory_set;
        std::strcpy(s.directory, c.directory);
        char out[track_path_room];
        ASSERT_TRUE(compose_track_path(out, s, "song.mp3"));
        EXPECT_STREQ(out, c.expected);
    }
}

// The longest path the game opens is 259 characters: its tags are read.
TEST(ComposeTrackPath, RefusesAPathLongerThan259Characters) {
    Settings s = default_settings;
    s.directory_set = true;
    const std::string folder(200, 'd');
    std::strcpy(s.directory, folder.c_str());
    char out[track_path_room];

    // 200 characters of folder and 59 of name make exactly 259, which is accepted; one more "n"
    // makes 260, which is refused.
    const std::string fits(259 - folder.size(), 'n');
    ASSERT_TRUE(compose_track_path(out, s, fits.c_str()));
    EXPECT_EQ(std::string(out), folder + fits);

    const std::string too_long = fits + "n";
    // Filling the buffer first proves that the empty string found after the refusal was written by
    // the call.
    std::memset(out, 'x', sizeof out);
    EXPECT_FALSE(compose_track_path(out, s, too_long.c_str()));
    EXPECT_EQ(out[0], 0);

    // The default folder counts towards the limit as well.
    s.directory_set = false;
    // "MP3/" is 4 characters, so a name of 255 makes 259 and fits, while 256 makes 260.
    EXPECT_TRUE(compose_track_path(out, s, std::string(255, 'n').c_str()));
    EXPECT_FALSE(compose_track_path(out, s, std::string(256, 'n').c_str()));
    EXPECT_EQ(out[0], 0);
}

TEST(ComposeTrackPath, StopsReadingAnUnterminatedFolder) {
    Settings s = default_settings;
    s.directory_set = true;
    // No terminator is left anywhere in the array, so a plain strlen or strcpy would run past its
    // end. The call has to stop at the array's size and refuse, however short the name is.
    std::memset(s.directory, 'd', sizeof s.directory);
    char out[track_path_room];
    EXPECT_FALSE(compose_track_path(out, s, "song.mp3"));
    EXPECT_EQ(out[0], 0);
}

// Every file of the ID3v1 suite, judged by this module's rule (a tag is the
// magic in any letter case at 128 bytes from the end), not by the suite's
// own verdicts.
TEST(ReadTag, Id3v1Suite) {
    const fs::path suite = fs::path(TUNEBRIDGE_SOURCE_DIR "/../shared/corpus/id3v1-suite");
    ASSERT_TRUE(fs::is_directory(suite)) << "the ID3v1 suite is missing: " << suite;

    // Works out the expected text apart from the module: the fixed-width field up to its first
    // zero byte. In a full field find gives npos, and substr then keeps all of it.
    auto field_text = [](const Bytes& raw, std::size_t offset) {
        std::string text(reinterpret_cast<const char*>(raw.data()) + offset, tag_field_size);
        return text.substr(0, text.find('\0'));
    };

    std::size_t files = 0, tagged = 0;
    for (const auto& entry : fs::directory_iterator(suite)) {
        if (entry.path().extension() != ".mp3")
            continue;
        ++files;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const Bytes raw = read_all(entry.path());
        // The size is checked first because raw.size() - 128 would wrap around for a shorter file.
        // The loop below then stops at the first letter that differs.
        bool expect_tag = raw.size() >= 128;
        for (std::size_t i = 0; expect_tag && i < 3; ++i)
            expect_tag = std::tolower(raw[raw.size() - 128 + i]) == "tag"[i];

        TagRecord record{};
        record.has_tag = read_tag(entry.path().string().c_str(), record.tag);
        ASSERT_EQ(record.has_tag, expect_tag);
        if (!expect_tag)
            continue;
        ++tagged;
        const Bytes body(raw.end() - tag_size, raw.end());
        ASSERT_EQ(Bytes(record.tag, record.tag + tag_size), body);

        // The spans point into record.tag without copying, so the record has to stay alive and
        // unchanged until compose_title has run.
        const auto field = [&](std::size_t offset) {
            const char* text = reinterpret_cast<const char*>(record.tag + offset);
            return TextSpan<char>{text, tag_field_length(text)};
        };
        const TitleParts<char> parts = {true, field(tag_artist_offset), field(tag_title_offset),
                                        {name.c_str(), name.size()}};
        char composed[title_text_room];
        // compose_title returns the length of the text. The string is built only after that call
        // has filled the buffer, so passing both in one expression works.
        const std::string title(composed, compose_title(composed, sizeof composed, parts, false));
        EXPECT_EQ(title, field_text(body, tag_artist_offset) + " - " + field_text(body, tag_title_offset));
        // Both fields use all 30 characters and have no terminator, so a lost last letter would
        // show. The artist, made of b's, comes first.
        if (name == "id3v1_005_basic.mp3")
            EXPECT_EQ(title, std::string(29, 'b') + "B - " + std::string(29, 'a') + "A");
        if (name == "id3v1_007_basic_W.mp3")
            EXPECT_EQ(title, "12345 - 12345");
    }
    // The totals catch an empty or incomplete suite, which the loop alone would pass without
    // checking anything.
    EXPECT_EQ(files, 274u);
    // The suite's one lower-case magic counts as a tag here.
    EXPECT_EQ(tagged, 274u);
}

namespace {

// An ID3v2.3 tag with a TIT2 and a TPE1 frame, each UTF-16 with a BOM;
// an empty text leaves its frame out.
Bytes id3v23(const std::u16string& title, const std::u16string& artist) {
    std::string frames;
    if (!title.empty())
        frames += id3v2_file::frame(3, "TIT2", id3v2_file::utf16_text(title));
    if (!artist.empty())
        frames += id3v2_file::frame(3, "TPE1", id3v2_file::utf16_text(artist));
    // Two empty texts still give a tag, just one with no frames in it.
    const std::string tag = id3v2_file::tag(3, frames, 64);
    return Bytes(tag.begin(), tag.end());
}

// Builds a bare 128-byte block. The body starts as zeros, so a short text is terminated and the
// other fields are blank; a text of full width or more is cut and ends without a zero.
Bytes id3v1(const std::string& title, const std::string& artist) {
    Bytes body(tag_size, 0);
    std::memcpy(body.data() + tag_title_offset, title.data(), std::min(title.size(), tag_field_size));
    std::memcpy(body.data() + tag_artist_offset, artist.data(), std::min(artist.size(), tag_field_size));
    return track(0, "TAG", body);
}

// Takes its first argument by value so that calls nest: concat(concat(v2, audio), v1) puts ID3v2
// at the front and ID3v1 in the last 128 bytes.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Each field is chosen on its own, so one record can mix both tags: with only TIT2 "New" in ID3v2,
// the artist comes from the ID3v1 block, where latin1_to_utf16 turns byte E9 into "é". An ID3v2
// tag that holds neither text does not count as a tag.
TEST(ReadTrackTags, EachFieldFromId3v2WhenItHasOneElseFromId3v1) {
    const Bytes audio(1000, 0xFF);
    // Too long for an ID3v1 field and partly outside Latin-1, so it can come through whole only
    // from the UTF-16 frame.
    const std::u16string long_title = u"A title of more than thirty characters, in Кириллица";
    const struct {
        const char* name;
        Bytes bytes;
        bool tagged;
        // The artist stands first here, as in the record, while id3v23 and id3v1 take the title
        // first.
        std::u16string artist, title;
    } cases[] = {
        {"both kinds", concat(concat(id3v23(long_title, u"Группа"), audio), id3v1("Old", "Band")), true,
         u"Группа", long_title},
        {"ID3v2 title, ID3v1 artist", concat(concat(id3v23(u"New", u""), audio), id3v1("Old", "Caf\xE9")),
         true, u"Café", u"New"},
        {"ID3v2 alone", concat(id3v23(u"Only", u"Me"), audio), true, u"Me", u"Only"},
        {"shorter than an ID3v1 block", id3v23(u"Tiny", u""), true, u"", u"Tiny"},
        {"ID3v1 alone", concat(audio, id3v1("Title", "Artist")), true, u"Artist", u"Title"},
        {"empty ID3v2 frames and no ID3v1", concat(id3v23(u"", u""), audio), false, u"", u""},
        {"no tag", audio, false, u"", u""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TagRecord record{};
        read_track_tags(dir.write("track.mp3", c.bytes).c_str(), true, latin1_to_utf16, record);
        EXPECT_EQ(record.has_tag, c.tagged);
        // unicode is set even for a file without tags, whose two lengths are then 0.
        ASSERT_TRUE(record.unicode);
        const TagText& text = record.text;
        // units holds the artist and the title back to back with no terminator, so the title
        // starts at artist_length.
        EXPECT_EQ(std::u16string(text.units, text.units + text.artist_length), c.artist);
        EXPECT_EQ(std::u16string(text.units + text.artist_length,
                                 text.units + text.artist_length + text.title_length),
                  c.title);
    }
}

// With the second argument false the ID3v2 tag is passed over, and the ID3v1 body is kept as raw
// bytes instead of converted text.
TEST(ReadTrackTags, WithoutId3v2ReadsTheRawId3v1TagAlone) {
    TempDir dir;
    const std::string path =
        dir.write("track.mp3", concat(concat(id3v23(u"New", u"Band"), Bytes(300, 0xFF)), id3v1("Old", "")));
    TagRecord record{};
    read_track_tags(path.c_str(), false, latin1_to_utf16, record);
    EXPECT_TRUE(record.has_tag);
    EXPECT_FALSE(record.unicode);
    // The title is the body's first field and zeros follow "Old", so the raw tag reads as a C
    // string here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.tag)), "Old");

    TagRecord untagged{};
    read_track_tags(dir.write("v2.mp3", concat(id3v23(u"New", u"Band"), Bytes(300, 0xFF))).c_str(),
                    false, latin1_to_utf16, untagged);
    EXPECT_FALSE(untagged.has_tag);
}

TEST(ReadTrackTags, LongFieldsShareTheRecordsRoom) {
    const std::u16string artist(300, u'a');
    std::u16string title(199, u't');
    title += u"\U0001F3B5"; // a pair across the end of the room
    TempDir dir;
    TagRecord record{};
    read_track_tags(dir.write("track.mp3", concat(id3v23(title, artist), Bytes(300, 0xFF))).c_str(), true,
                    latin1_to_utf16, record);
    // An artist of 300 units is held to half the room, so a long artist cannot crowd out the
    // title.
    EXPECT_EQ(record.text.artist_length, tag_text_room / 2);
    EXPECT_EQ(record.text.artist_length + record.text.title_length, tag_text_room);
    // The title gets the rest: half a pair never stays at the end.
    std::u16string short_title(tag_text_room / 2 - 1, u't');
    // This title is one unit longer than the half left to it. A cut at the limit would keep the
    // first unit of the pair alone, so the whole pair goes and the length ends one below the half.
    short_title += u"\U0001F3B5";
    read_track_tags(dir.write("pair.mp3", concat(id3v23(short_title, artist), Bytes(300, 0xFF))).c_str(), true,
                    latin1_to_utf16, record);
    EXPECT_EQ(record.text.title_length, tag_text_room / 2 - 1);
}

namespace {

// An ID3v1 block with an album, a year and the comment's last two bytes.
Bytes id3v1_numbers(const std::string& album, const std::string& year, std::uint8_t byte_125,
                    std::uint8_t byte_126) {
    Bytes block = id3v1("Title", "Artist");
    // The tag offsets count from the body, so the magic is skipped: bytes 125 and 126 of the block
    // are 122 and 123 of the body.
    Bytes::iterator body = block.begin() + 3;
    std::copy(album.begin(),
              album.begin() + static_cast<std::ptrdiff_t>(std::min(album.size(), tag_field_size)),
              body + tag_album_offset);
    // The year is copied without a cut, so callers must keep it to four characters or it runs into
    // the comment.
    std::copy(year.begin(), year.end(), body + tag_year_offset);
    // A zero here marks ID3v1.1 and makes the next byte the track number. With another value both
    // bytes are comment text.
    body[tag_track_marker_offset] = byte_125;
    body[tag_track_offset] = byte_126;
    return block;
}

Bytes id3v2_of(int version, const std::string& frames) {
    const std::string tag = id3v2_file::tag(version, frames, 64);
    return Bytes(tag.begin(), tag.end());
}

// The id has to suit the version: three letters in 2.2, four in 2.3 and 2.4.
std::string frame(int version, const char* id, const std::string& text) {
    return id3v2_file::frame(version, id, id3v2_file::ansi_text(text));
}

// What a record says, in a form that is the same for raw and converted tags. An empty text or
// track 0 means that nothing usable was found.
struct Numbers {
    std::string album;
    std::string year;
    std::uint32_t track;
};

Numbers numbers_of(const TagRecord& record) {
    // The year is taken by its fixed size, not up to a terminator; a zero first character means
    // there is none.
    Numbers n{"", std::string(record.year, record.year[0] ? year_size : 0), record.track};
    if (record.unicode) {
        const TagText& text = record.text;
        // The album follows the artist and the title in the same array. Copying into a std::string
        // narrows each unit to a char, so this suits ASCII albums only.
        const std::uint16_t* album = text.units + text.artist_length + text.title_length;
        n.album.assign(album, album + text.album_length);
    } else if (record.has_tag) {
        n.album.assign(reinterpret_cast<const char*>(record.tag) + tag_album_offset,
                       tag_album_length(record.tag));
    }
    return n;
}

TEST(ReadTrackTags, AlbumYearAndTrack) {
    const Bytes audio(500, 0xFF);
    const std::string long_album(80, 'a');
    // From ID3v1, trailing spaces of the album are dropped and a year counts only as four digits:
    // "19x8" and "98  " give none. From ID3v2, a track is its leading digits, so "03/12" gives 3
    // and " 3" gives none; leading zeros do not use up the nine digits kept, so "000123456789012"
    // gives 123456789. A year is taken from TYER, then TDRC, then TDRL, skipping a frame without
    // one, and "1998-05-01" gives 1998.
    const struct {
        const char* name;
        Bytes bytes;
        // The same file is read in both modes. With ID3v2 off, a file that has only frames gives
        // nothing; with it on, a value that ID3v2 lacks, or a track of 0, falls back to ID3v1.
        Numbers id3v1_only, with_id3v2;
    } cases[] = {
        {"ID3v1",
         concat(audio, id3v1_numbers("Tides   ", "1998", 'x', 'y')),
         {"Tides", "1998", 0},
         {"Tides", "1998", 0}},
        {"ID3v1.1",
         concat(audio, id3v1_numbers("Tides", "1998", 0, 3)),
         {"Tides", "1998", 3},
         {"Tides", "1998", 3}},
        {"ID3v1.1 track 0", concat(audio, id3v1_numbers("", "", 0, 0)), {"", "", 0}, {"", "", 0}},
        {"ID3v1 year not digits",
         concat(audio, id3v1_numbers("", "19x8", 0, 12)),
         {"", "", 12},
         {"", "", 12}},
        {"ID3v1 short year",
         concat(audio, id3v1_numbers("", "98  ", 0, 0)),
         {"", "", 0},
         {"", "", 0}},
        {"ID3v1 full album",
         concat(audio, id3v1_numbers(std::string(30, 'b'), "2001", 1, 1)),
         {std::string(30, 'b'), "2001", 0},
         {std::string(30, 'b'), "2001", 0}},
        {"2.3 frames",
         concat(id3v2_of(3, frame(3, "TALB", "Tides  ") + frame(3, "TYER", "1998") +
                                frame(3, "TRCK", "03/12")),
                audio),
         {"", "", 0},
         {"Tides", "1998", 3}},
        {"2.2 frames",
         concat(
             id3v2_of(2, frame(2, "TAL", "Tides") + frame(2, "TYE", "1998") + frame(2, "TRK", "7")),
             audio),
         {"", "", 0},
         {"Tides", "1998", 7}},
        {"2.4 TDRC",
         concat(id3v2_of(4, frame(4, "TDRC", "1998-05-01") + frame(4, "TRCK", "0012")), audio),
         {"", "", 0},
         {"", "1998", 12}},
        {"TYER wins over TDRC and TDRL in any order",
         concat(id3v2_of(3, frame(3, "TDRL", "2005") + frame(3, "TDRC", "2001") +
                                frame(3, "TYER", "1998")),
                audio),
         {"", "", 0},
         {"", "1998", 0}},
        {"TDRC over TDRL",
         concat(id3v2_of(4, frame(4, "TDRL", "2005") + frame(4, "TDRC", "2001")), audio),
         {"", "", 0},
         {"", "2001", 0}},
        {"a year frame without a year gives way",
         concat(id3v2_of(3, frame(3, "TYER", "soon") + frame(3, "TDRL", "2005")), audio),
         {"", "", 0},
         {"", "2005", 0}},
        {"track not starting with a digit, track 0",
         concat(id3v2_of(3, frame(3, "TRCK", " 3") + frame(3, "TALB", "")), audio),
         {"", "", 0},
         {"", "", 0}},
        {"track number cut to nine digits",
         concat(id3v2_of(3, frame(3, "TRCK", "000123456789012")), audio),
         {"", "", 0},
         {"", "", 123456789}},
        {"long album cut",
         concat(id3v2_of(3, frame(3, "TALB", long_album)), audio),
         {"", "", 0},
         {std::string(album_room, 'a'), "", 0}},
        {"ID3v2 over ID3v1, field by field",
         concat(concat(id3v2_of(3, frame(3, "TALB", "New") + frame(3, "TRCK", "0")), audio),
                id3v1_numbers("Old", "1970", 0, 9)),
         {"Old", "1970", 9},
         {"New", "1970", 9}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("track.mp3", c.bytes);
        for (bool id3v2 : {false, true}) {
            TagRecord record{};
            read_track_tags(path.c_str(), id3v2, latin1_to_utf16, record);
            const Numbers expected = id3v2 ? c.with_id3v2 : c.id3v1_only;
            const Numbers actual = numbers_of(record);
            // The mode is printed on failure, since SCOPED_TRACE names only the case.
            EXPECT_EQ(actual.album, expected.album) << id3v2;
            EXPECT_EQ(actual.year, expected.year) << id3v2;
            EXPECT_EQ(actual.track, expected.track) << id3v2;
        }
    }
}

} // namespace
