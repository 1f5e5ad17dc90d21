#include "playback/advance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/tag.h"

namespace {

// The generator and the step-back request are module-wide; every test starts
// from their values at load.
class Advance : public ::testing::Test {
protected:
    void SetUp() override {
        pending_previous = 0;
        random_state = 1;
    }
};

TagRecord tagged(const char* artist, const char* title, std::uint8_t pad) {
    TagRecord record{};
    std::memset(record.tag, pad, sizeof record.tag);
    std::memcpy(record.tag + tag_artist_offset, artist, std::strlen(artist));
    std::memcpy(record.tag + tag_title_offset, title, std::strlen(title));
    record.has_tag = true;
    return record;
}

std::u16string fitted(const std::u16string& text) {
    std::uint16_t out[title_units];
    std::memset(out, 0xAB, sizeof out);
    fit_title(reinterpret_cast<const std::uint16_t*>(text.data()), text.size(), out);
    for (std::size_t i = 0; i < title_units; ++i) {
        if (out[i] == 0) {
            for (std::size_t j = i; j < title_units; ++j)
                EXPECT_EQ(out[j], 0) << "unit " << j;
            return std::u16string(out, out + i);
        }
    }
    ADD_FAILURE() << "no zero unit";
    return {};
}

} // namespace

TEST_F(Advance, RandomSequenceFromTheLoadState) {
    const std::uint32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (std::uint32_t value : expected)
        EXPECT_EQ(next_random(), value);
}

TEST_F(Advance, RandomWrapsItsState) {
    random_state = 0xFFFFFFFF;
    EXPECT_EQ(next_random(), ((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 0x7FFF);
    EXPECT_EQ(random_state, 0xFFFFFFFFu * 214013u + 2531011u);
}

TEST_F(Advance, ChoosesTheNextIndexInOrderOrOneBack) {
    struct Case {
        std::uint32_t count, index;
        bool pending;
        std::uint32_t expected;
    } cases[] = {
        {5, 4, false, 0},
        {5, 0, false, 1},
        {5, 2, false, 3},
        {5, 0, true, 4},
        {5, 2, true, 1},
        {5, 4, true, 3},
        {1, 0, false, 0},
        {1, 0, true, 0},
        // Past the end: the caller deals with it, the rule just steps on.
        {5, 7, false, 8},
        {5, 0xFFFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " index " << c.index
                                        << (c.pending ? " pending" : ""));
        pending_previous = c.pending ? -1 : 0;
        EXPECT_EQ(choose_track_index(c.count, c.index, false), c.expected);
        EXPECT_EQ(pending_previous, 0);
    }
}

TEST_F(Advance, ShuffleLeavesAStepBackPending) {
    pending_previous = -1;
    EXPECT_EQ(choose_track_index(5, 3, true), 1u); // 41 % 5
    EXPECT_EQ(pending_previous, -1);
    EXPECT_EQ(choose_track_index(5, 1, true), 18467u % 5);
    EXPECT_EQ(pending_previous, -1);

    EXPECT_EQ(choose_track_index(5, 2, false), 1u);
    EXPECT_EQ(pending_previous, 0);
    EXPECT_EQ(choose_track_index(5, 1, false), 2u);
}

TEST_F(Advance, ShuffleWithOneTrackStaysOnIt) {
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(choose_track_index(1, 0, true), 0u);
}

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
        char out[title_text_room];
        std::memset(out, 'x', sizeof out);
        compose_title(out, &c.record, "song.mp3", 260);
        EXPECT_EQ(std::string(out), c.expected);
    }
}

TEST(ComposeTitle, FullFieldsStopBeforeTheAlbum) {
    TagRecord record = tagged(std::string(30, 'A').c_str(), std::string(30, 'T').c_str(), 0);
    std::memset(record.tag + 60, 'L', 30); // album, right behind the artist
    char out[title_text_room];
    compose_title(out, &record, "song.mp3", 260);
    EXPECT_EQ(std::strlen(out), 63u);
    EXPECT_EQ(std::string(out), std::string(30, 'A') + " - " + std::string(30, 'T'));
}

TEST(ComposeTitle, UntaggedOrMissingRecordGivesTheFileName) {
    TagRecord untagged = tagged("Band", "Song", 0);
    untagged.has_tag = false;
    char out[title_text_room];
    compose_title(out, &untagged, "song.mp3", 260);
    EXPECT_STREQ(out, "song.mp3");
    compose_title(out, nullptr, "other.mp3", 260);
    EXPECT_STREQ(out, "other.mp3");
}

TEST(ComposeTitle, FileNameReadsNoFurtherThanItsRoom) {
    // Heap buffers of exactly the stated room, so ASan catches a read past it.
    std::vector<char> short_name(8, 'n');
    char out[title_text_room];
    compose_title(out, nullptr, short_name.data(), short_name.size());
    EXPECT_EQ(std::string(out), std::string(8, 'n'));

    std::vector<char> long_name(400, 'm');
    compose_title(out, nullptr, long_name.data(), long_name.size());
    EXPECT_EQ(std::string(out), std::string(title_text_room - 1, 'm'));
}

TEST(FitTitle, KeepsAtMost89UnitsAndAZero) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    } cases[] = {{0, 0}, {10, 10}, {89, 89}, {90, 89}, {200, 89}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::u16string text;
        for (std::size_t i = 0; i < c.length; ++i)
            text.push_back(static_cast<char16_t>(u'A' + i % 26));
        EXPECT_EQ(fitted(text), text.substr(0, c.kept));
    }
}

TEST(FitTitle, NeverSplitsASurrogatePair) {
    const std::u16string pair = u"\U0001F3B5";
    // The pair straddles the cut: both halves go.
    EXPECT_EQ(fitted(std::u16string(88, u'a') + pair + u"b"), std::u16string(88, u'a'));
    // The pair ends exactly at the cut: it stays.
    EXPECT_EQ(fitted(std::u16string(87, u'a') + pair + u"b"), std::u16string(87, u'a') + pair);
    // A text of 89 units ending in a high half loses nothing to the cut.
    const std::u16string lone = std::u16string(88, u'a') + u'\xD83C';
    EXPECT_EQ(fitted(lone), lone);
}

TEST(FitTitle, StopsAtAZeroUnitBeforeCount) {
    const std::u16string text = std::u16string(u"abc") + u'\0' + u"def";
    EXPECT_EQ(fitted(text), u"abc");
}
