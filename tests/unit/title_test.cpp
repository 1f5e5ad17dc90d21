/*
 * Checks how a playback title is put together from ID3v1 fields or a file name, with and without
 * tidying. All tests but the last take one path: tagged builds a tag in memory, field measures its
 * artist and title, and composed hands them with the display name to compose_title and returns the
 * text. The last test passes 16-bit spans to compose_title directly, since it varies their
 * contents and the output room.
 */
#include "playback/title.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/tag.h"
#include "playback/advance.h"

namespace {

// The pad byte fills the whole tag before the texts go in without an ending zero, so it decides
// what follows a short text: a zero ends the field there, a space runs on to its full width. The
// copies are unchecked, so artist and title must stay within 30 bytes.
TagRecord tagged(const char* artist, const char* title, std::uint8_t pad) {
    TagRecord record{};
    std::memset(record.tag, pad, sizeof record.tag);
    std::memcpy(record.tag + tag_artist_offset, artist, std::strlen(artist));
    std::memcpy(record.tag + tag_title_offset, title, std::strlen(title));
    record.has_tag = true;
    return record;
}

TextSpan<char> field(const TagRecord& record, std::size_t offset) {
    const char* text = reinterpret_cast<const char*>(record.tag + offset);
    return {text, tag_field_length(text)};
}

// The narrow title of a record as the module composes it from an ID3v1 tag.
std::string composed(const TagRecord* record, const char* name, std::size_t name_room,
                     bool tidy = false, const char* target = nullptr) {
    // A null record and a record without a tag take the same way: both fields stay empty spans and
    // no tag byte is read.
    const bool has_tag = record != nullptr && record->has_tag;
    const TitleParts<char> parts = {has_tag,
                                    has_tag ? field(*record, tag_artist_offset) : TextSpan<char>{},
                                    has_tag ? field(*record, tag_title_offset) : TextSpan<char>{},
                                    track_display_name(name, name_room, target, 520)};
    char out[title_text_room];
    // Filled with a letter, so that the zero expected below can only come from compose_title.
    std::memset(out, 'x', sizeof out);
    const std::size_t length = compose_title(out, sizeof out, parts, tidy);
    EXPECT_EQ(out[length], '\0');
    return std::string(out, length);
}

} // namespace

// Without tidying the separator stands even between two empty fields, and padding spaces count as
// text: the 4 letters of Band are followed by 26 spaces, up to the field's 30.
TEST(ComposeTitle, TaggedRecordGivesArtistAndTitle) {
    struct Case {
        const char* name;
        TagRecord record;
        std::string expected;
    } cases[] = {
        {"zero padded", tagged("Band", "Song", 0), "Band - Song"},
        {"space padding kept", tagged("Band  ", "Song", ' '),
         std::string("Band") + std::string(26, ' ') + " - Song" + std::string(26, ' ')},
        {"empty fields", tagged("", "", 0), " - "},
        {"full fields", tagged(std::string(30, 'a').c_str(), std::string(30, 't').c_str(), 'z'),
         std::string(30, 'a') + " - " + std::string(30, 't')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(composed(&c.record, "song.mp3", 260), c.expected);
    }
}

// With a full artist no zero lies between it and the album, so only the field's width can end it.
TEST(ComposeTitle, FullFieldsStopBeforeTheAlbum) {
    TagRecord record = tagged(std::string(30, 'A').c_str(), std::string(30, 'T').c_str(), 0);
    std::memset(record.tag + 60, 'L', 30); // album, right behind the artist
    EXPECT_EQ(composed(&record, "song.mp3", 260), std::string(30, 'A') + " - " + std::string(30, 'T'));
}

TEST(ComposeTitle, UntaggedOrMissingRecordGivesTheFileName) {
    TagRecord untagged = tagged("Band", "Song", 0);
    // Band and Song stay in the tag's bytes, so the flag alone decides for the file name.
    untagged.has_tag = false;
    EXPECT_EQ(composed(&untagged, "song.mp3", 260), "song.mp3");
    EXPECT_EQ(composed(nullptr, "other.mp3", 260), "other.mp3");
}

TEST(ComposeTitle, FileNameReadsNoFurtherThanItsRoom) {
    // Heap buffers of exactly the stated room, so ASan catches a read past it.
    std::vector<char> short_name(8, 'n');
    EXPECT_EQ(composed(nullptr, short_name.data(), short_name.size()), std::string(8, 'n'));

    std::vector<char> long_name(400, 'm');
    EXPECT_EQ(composed(nullptr, long_name.data(), long_name.size()),
              std::string(title_text_room - 1, 'm'));
}

// A target's name, after its last slash or backslash, replaces the shortcut's own. A target that
// ends in a separator gives an empty title, with no return to the shortcut's name.
TEST(ComposeTitle, ShortcutShowsItsTargetsFileName) {
    const struct {
        const char* target;
        std::string expected;
    } cases[] = {
        {"D:\\Music\\Song.mp3", "Song.mp3"},
        {"D:/Music/Other.mp3", "Other.mp3"},
        {"C:\\a/b\\mixed.mp3", "mixed.mp3"},
        {"bare.mp3", "bare.mp3"},
        {"D:\\Music\\", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(composed(nullptr, "Song.mp3.lnk", 260, false, c.target), c.expected) << c.target;
    // Fills exactly the 520 units that composed states as the target's room, with no zero to end
    // the name.
    std::vector<char> unterminated(520, 'q');
    EXPECT_EQ(composed(nullptr, "x.lnk", 260, false, unterminated.data()), std::string(260, 'q'));
}

// Trailing spaces go before the fields are judged, so a field of spaces counts as empty. A title
// alone loses the separator, an artist alone is joined to the file name, and with neither the file
// name stands alone. Only one .mp3 or .wav is cut from it: a.mp3.wav becomes a.mp3.
TEST(ComposeTitle, TidyTitles) {
    TagRecord untagged{};
    const struct {
        const char* what;
        TagRecord record;
        const char* name;
        std::string expected;
    } cases[] = {
        {"both fields", tagged("Band", "Song", 0), "a.mp3", "Band - Song"},
        {"trailing spaces dropped", tagged("Band   ", "Song  ", ' '), "a.mp3", "Band - Song"},
        {"leading spaces stay", tagged("  Band", " Song", 0), "a.mp3", "  Band -  Song"},
        {"title alone", tagged("", "Song", 0), "a.mp3", "Song"},
        {"title alone after trimming", tagged("   ", "Song", ' '), "a.mp3", "Song"},
        {"artist alone", tagged("Band", "", 0), "01 intro.mp3", "Band - 01 intro"},
        {"neither", tagged("", "", ' '), "01 intro.MP3", "01 intro"},
        {"untagged", untagged, "song.Mp3", "song"},
        {"a WAV file", untagged, "02 Song Two.wav", "02 Song Two"},
        {"a WAV file in capitals", untagged, "02 SONG TWO.WAV", "02 SONG TWO"},
        {"other extension kept", untagged, "song.ogg", "song.ogg"},
        {"one extension only", untagged, "a.mp3.wav", "a.mp3"},
        {"extension alone", untagged, ".mp3", ""},
        {"not an extension", untagged, "songmp3", "songmp3"},
        {"only the last extension", untagged, "a.mp3.mp3", "a.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(composed(&c.record, c.name, 260, true), c.expected) << c.what;
    EXPECT_EQ(composed(nullptr, "Song.mp3.lnk", 260, true, "D:\\Music\\Target.mp3"), "Target");
}

TEST(ComposeTitle, WideFieldsAndTheirRoom) {
    // The artist ends in a space and the title in a zero counted in its length. Tidying drops
    // both; without it both come through.
    const std::u16string artist = u"Кино ";
    const std::u16string title = std::u16string(u"Группа крови") + u'\0';
    const std::u16string name = u"track.mp3";
    const auto span = [](const std::u16string& text) {
        return TextSpan<std::uint16_t>{reinterpret_cast<const std::uint16_t*>(text.data()), text.size()};
    };
    const TitleParts<std::uint16_t> parts = {true, span(artist), span(title), span(name)};
    std::uint16_t out[64];
    std::size_t length = compose_title(out, 64, parts, true);
    EXPECT_EQ(std::u16string(out, out + length), u"Кино - Группа крови");
    length = compose_title(out, 64, parts, false);
    EXPECT_EQ(std::u16string(out, out + length), std::u16string(u"Кино  - Группа крови") + u'\0');
    // A room of 8 keeps 7 units and the zero.
    length = compose_title(out, 8, parts, true);
    // The trimmed artist takes 4 units and the separator 3, so no letter of the title fits.
    ASSERT_EQ(length, 7u);
    EXPECT_EQ(std::u16string(out, out + length), u"Кино - ");
    EXPECT_EQ(out[7], 0);
}
