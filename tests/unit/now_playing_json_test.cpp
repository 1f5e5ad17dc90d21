/*
 * Checks the JSON document that describes the playing track, and the time stamps used in it. A
 * Track owns sample strings and hands out NowPlayingFields built on them; read_back sizes a
 * buffer, has the document written and parses it again with a strict reader. Most tests change one
 * aspect of the sample and look at the kind and text of the members that come back. Where the
 * reader would hide a detail, such as how a character is escaped, the raw output is searched
 * instead.
 */
#include "playback/now_playing_json.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/strict_json.h"

namespace {

using Members = std::map<std::string, strict_json::Value>;
using strict_json::Kind;

// Built on the string's own memory without a copy here, so s has to outlive the span. The cast
// works on units of the same 16-bit size.
TextSpan<std::uint16_t> span(const std::u16string& s) {
    return {reinterpret_cast<const std::uint16_t*>(s.data()), s.size()};
}

// The document, read back by the strict reader; fails the test when it does
// not take it.
Members read_back(const NowPlayingFields& fields) {
    // The room is asked for first and may exceed what is written; only the returned length marks
    // the end of the document.
    std::vector<char> out(now_playing_json_room(fields));
    const std::size_t length = write_now_playing_json(fields, out.data(), out.size());
    EXPECT_GT(length, 0u);
    const std::string text(out.data(), length);
    Members members;
    strict_json::Value top;
    // Checked with EXPECT because the ASSERT macros need a function that returns void. After a
    // failed read the members may be incomplete, and a later at() throws for a missing key.
    EXPECT_TRUE(strict_json::Reader(text).read(top, &members)) << text;
    EXPECT_EQ(top.kind, Kind::object);
    return members;
}

// The full set of keys. Tests compare its size with the number of members read, so a key added to
// the document has to be added here too.
const char* const every_key[] = {
    "playing",     "artist",     "title",      "album",   "year",    "track",
    "file",        "path",       "length_ms",  "position_ms", "started_at", "updated_at",
    "gain_db",     "shuffle",    "index",      "count",   "text",    "cover",
    "cover_file"};

// Owns the strings that fields() points into, so it has to live as long as the fields are used.
// Change a string before calling fields(), because a later change can move its memory or alter its
// length.
struct Track {
    std::u16string artist = u"Artist", title = u"Title", album = u"Album", year = u"1999",
                   track = u"7", file = u"07 Song.mp3", path = u"Rock\\07 Song.mp3",
                   gain = u"-6.2 dB", cover_file = u"cover.jpg";
    std::string text = "Artist - Title";

    NowPlayingFields fields() const {
        NowPlayingFields f{};
        f.playing = true;
        f.has_track = true;
        f.artist = span(artist);
        f.title = span(title);
        f.album = span(album);
        f.year = span(year);
        f.track = span(track);
        f.file = span(file);
        f.path = span(path);
        f.length_ms = 215000;
        f.position_ms = 61234;
        // 2027-01-03T07:01:37.123Z
        f.updated_at_ms = 1798959697123;
        f.gain = span(gain);
        f.shuffle = true;
        // Counted from zero here and from one in the document, where it appears as 5.
        f.index = 4;
        f.count = 12;
        f.text = {text.data(), text.size()};
        f.cover = CoverSource::embedded;
        f.cover_file = span(cover_file);
        return f;
    }
};

TEST(NowPlayingJson, EveryFieldWithItsType) {
    const Track track;
    const Members m = read_back(track.fields());
    ASSERT_EQ(m.size(), std::size(every_key));
    for (const char* key : every_key)
        EXPECT_EQ(m.count(key), 1u) << key;
    // Numbers are compared by their text. started_at has no field of its own: it is updated_at
    // less position_ms, so 07:01:37.123 less 61.234 seconds gives 07:00:35.889.
    const std::map<std::string, std::pair<Kind, std::string>> expected = {
        {"playing", {Kind::boolean, "true"}},
        {"artist", {Kind::string, "Artist"}},
        {"title", {Kind::string, "Title"}},
        {"album", {Kind::string, "Album"}},
        {"year", {Kind::string, "1999"}},
        {"track", {Kind::string, "7"}},
        {"file", {Kind::string, "07 Song.mp3"}},
        {"path", {Kind::string, "Rock\\07 Song.mp3"}},
        {"length_ms", {Kind::number, "215000"}},
        {"position_ms", {Kind::number, "61234"}},
        {"started_at", {Kind::string, "2027-01-03T07:00:35.889Z"}},
        {"updated_at", {Kind::string, "2027-01-03T07:01:37.123Z"}},
        {"gain_db", {Kind::number, "-6.2"}},
        {"shuffle", {Kind::boolean, "true"}},
        {"index", {Kind::number, "5"}},
        {"count", {Kind::number, "12"}},
        {"text", {Kind::string, "Artist - Title"}},
        {"cover", {Kind::string, "embedded"}},
        {"cover_file", {Kind::string, "cover.jpg"}},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(m.at(key).kind, value.first) << key;
        EXPECT_EQ(m.at(key).text, value.second) << key;
    }
}

// Empty strings, a length of 0 and a cover source of none all become null. The keys stay in the
// document, and position_ms remains a number even when the length is unknown.
TEST(NowPlayingJson, NoValueIsNullNeverEmpty) {
    Track track;
    track.artist = track.album = track.year = track.track = track.gain = track.cover_file = u"";
    track.text.clear();
    NowPlayingFields f = track.fields();
    f.length_ms = 0;
    f.cover = CoverSource::none;
    f.playing = false;
    const Members m = read_back(f);
    for (const char* key :
         {"artist", "album", "year", "track", "gain_db", "cover_file", "text", "length_ms", "cover"})
        EXPECT_EQ(m.at(key).kind, Kind::null) << key;
    EXPECT_EQ(m.at("playing").text, "false");
    EXPECT_EQ(m.at("title").text, "Title");
    EXPECT_EQ(m.at("position_ms").kind, Kind::number);
}

// The other fields stay filled on purpose: has_track alone must turn them to null, including the
// times, shuffle and the counts.
TEST(NowPlayingJson, NoTrackLeavesEveryKeyButPlayingNull) {
    const Track track;
    NowPlayingFields f = track.fields();
    f.has_track = false;
    f.playing = false;
    const Members m = read_back(f);
    ASSERT_EQ(m.size(), std::size(every_key));
    for (const char* key : every_key) {
        if (std::string(key) != "playing")
            EXPECT_EQ(m.at(key).kind, Kind::null) << key;
    }
    EXPECT_EQ(m.at("playing").text, "false");
}

TEST(NowPlayingJson, TextIsEscapedAndAlwaysUtf8) {
    Track track;
    // An emoji (a surrogate pair), control characters, quotes and
    // backslashes, and a surrogate without its pair at each end.
    track.title = u"\xDC00 \U0001F3B5 a\x1F\"b\\c\n\x7F \xD800";
    // Each byte that is not part of valid UTF-8 becomes one replacement character: one for FF, two
    // for the cut sequence E2 82 and three for the encoded surrogate ED A0 80. The valid pair C3
    // A9 passes unchanged.
    track.text = "x\x01y \xC3\xA9 \xFF \xE2\x82 \xED\xA0\x80";
    const Members m = read_back(track.fields());
    EXPECT_EQ(m.at("title").text, "\xEF\xBF\xBD \xF0\x9F\x8E\xB5 a\x1F\"b\\c\n\x7F \xEF\xBF\xBD");
    EXPECT_EQ(m.at("text").text,
              "x\x01y \xC3\xA9 \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD "
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    std::vector<char> out(now_playing_json_room(track.fields()));
    const std::string text(out.data(),
                           write_now_playing_json(track.fields(), out.data(), out.size()));
    // The reader has already undone the escapes above, so only the raw text shows their form:
    // control characters as four lowercase hex digits, even the newline, and quotes and
    // backslashes with a backslash before them.
    EXPECT_NE(text.find("a\\u001f\\\"b\\\\c\\u000a"), std::string::npos) << text;
}

// The unit and a leading plus are dropped, since JSON allows no plus sign. What remains must be a
// valid JSON number, so "12.", "07" and "1.2.3" give null instead of a broken document.
TEST(NowPlayingJson, GainAsANumber) {
    const std::pair<std::u16string, const char*> cases[] = {
        {u"-6.2 dB", "-6.2"}, {u"+1.5 dB", "1.5"}, {u"+0.0 dB", "0.0"}, {u"", nullptr},
        {u"+ dB", nullptr},   {u"12. dB", nullptr}, {u"07 dB", nullptr},
        {u"-0.5 dB", "-0.5"}, {u"1.2.3 dB", nullptr}};
    for (const auto& [gain, number] : cases) {
        Track track;
        track.gain = gain;
        const Members m = read_back(track.fields());
        if (number == nullptr) {
            EXPECT_EQ(m.at("gain_db").kind, Kind::null);
        } else {
            EXPECT_EQ(m.at("gain_db").kind, Kind::number);
            EXPECT_EQ(m.at("gain_db").text, number);
        }
    }
}

// One character too few gives 0, not a cut document, and a buffer of exactly the written length is
// enough because no terminating zero is needed.
TEST(NowPlayingJson, ShortRoomWritesNothing) {
    const Track track;
    const NowPlayingFields f = track.fields();
    std::vector<char> out(now_playing_json_room(f));
    const std::size_t length = write_now_playing_json(f, out.data(), out.size());
    ASSERT_GT(length, 0u);
    EXPECT_EQ(write_now_playing_json(f, out.data(), length - 1), 0u);
    EXPECT_EQ(write_now_playing_json(f, out.data(), length), length);
}

// Times before 1970 round down, so -1 is the last millisecond of 1969. The year 2000 has a leap
// day and 2100 has none. Values outside the years 0000 to 9999 are held at the nearest end, as the
// last negative row and INT64_MAX show, which keeps the year at four digits.
TEST(IsoTime, CivilDatesAndMilliseconds) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {951868799999, "2000-02-29T23:59:59.999Z"},
        {4107542400000, "2100-03-01T00:00:00.000Z"},
        {1798959697123, "2027-01-03T07:01:37.123Z"},
        {-62167219200001, "0000-01-01T00:00:00.000Z"},
        {INT64_MAX, "9999-12-31T23:59:59.999Z"},
    };
    for (const auto& [ms, text] : cases) {
        char out[iso_time_size];
        write_iso_time(ms, out);
        // The buffer has no terminating zero, so its size gives the length; each text is exactly
        // 24 characters.
        EXPECT_EQ(std::string(out, sizeof out), text) << ms;
    }
}

} // namespace
