/*
 * Checks the comparison of two track lists, the lookup of one path and the notice that reports the
 * result. Lists are written as strings, turned into TrackName arrays and passed on as pointer and
 * count. The comparison gives the numbers of added and gone tracks, and library_notice puts such
 * numbers into text that must fit the caller's buffer.
 */
#include "library/list_change.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each name is made from a pointer into texts, so the loop takes its strings by reference and
// callers keep texts alive while they use the names.
std::vector<TrackName> names_of(const std::vector<std::string>& texts) {
    std::vector<TrackName> names;
    for (const std::string& text : texts)
        names.push_back({text.data(), text.size()});
    return names;
}

ListChange change_between(const std::vector<std::string>& before,
                          const std::vector<std::string>& after) {
    const std::vector<TrackName> old_names = names_of(before);
    const std::vector<TrackName> new_names = names_of(after);
    // The comparison gets room for one index per name of both lists together. With two empty lists
    // this has no elements, and its pointer may then be null.
    std::vector<std::uint32_t> order(before.size() + after.size());
    return compare_track_lists(old_names.data(), static_cast<std::uint32_t>(old_names.size()),
                               new_names.data(), static_cast<std::uint32_t>(new_names.size()),
                               order.data());
}

// Order does not matter but repeats do: from a, a, b to a, b one track is gone and none is added.
// Paths compare exactly, so a change of letter case or folder counts as one added and one gone.
TEST(ListChange, CountsTheTracksAddedAndGoneByPath) {
    struct Case {
        const char* what;
        std::vector<std::string> before, after;
        std::uint32_t added, gone;
    };
    const Case cases[] = {
        {"both empty", {}, {}, 0, 0},
        {"from none", {}, {"a.mp3", "b.mp3"}, 2, 0},
        {"to none", {"a.mp3", "b.mp3"}, {}, 0, 2},
        {"the same in another order",
         {"a.mp3", "b.mp3", "c.mp3"},
         {"c.mp3", "a.mp3", "b.mp3"},
         0,
         0},
        {"one added, one gone", {"a.mp3", "b.mp3"}, {"a.mp3", "c.mp3"}, 1, 1},
        {"letter case is another name", {"Song.mp3"}, {"song.mp3"}, 1, 1},
        {"a name that starts another", {"a.mp3"}, {"a.mp3", "a.mp3.lnk"}, 1, 0},
        {"a folder's file beside the same name on top", {"Album\\x.mp3"}, {"x.mp3"}, 1, 1},
        {"a name listed twice counts twice", {"a.mp3"}, {"a.mp3", "a.mp3"}, 1, 0},
        {"one of two listed twice gone", {"a.mp3", "a.mp3", "b.mp3"}, {"a.mp3", "b.mp3"}, 0, 1},
    };
    for (const Case& c : cases) {
        const ListChange change = change_between(c.before, c.after);
        EXPECT_EQ(change.added, c.added) << c.what;
        EXPECT_EQ(change.gone, c.gone) << c.what;
    }
}

TEST(ListChange, FindsTheFirstTrackOfAPath) {
    const std::vector<std::string> texts = {"a.mp3", "Album\\b.mp3", "b.mp3", "b.mp3"};
    const std::vector<TrackName> names = names_of(texts);
    // The length comes from strlen, so the whole path has to match: "b.mp" finds nothing although
    // "b.mp3" is listed.
    const auto find = [&](const char* name) {
        return find_track_name(names.data(), static_cast<std::uint32_t>(names.size()),
                               {name, std::strlen(name)});
    };
    EXPECT_EQ(find("a.mp3"), 0u);
    EXPECT_EQ(find("Album\\b.mp3"), 1u);
    EXPECT_EQ(find("b.mp3"), 2u) << "the first of two";
    EXPECT_EQ(find("B.mp3"), no_track_found);
    EXPECT_EQ(find("b.mp"), no_track_found) << "a path that starts one is none";
    // An empty list may be given as a null pointer with a count of 0.
    EXPECT_EQ(find_track_name(nullptr, 0, {"a.mp3", 5}), no_track_found);
}

// Each of the three numbers gets a comma after every group of three digits, up to 4,294,967,295,
// the largest 32-bit count. Only a count of exactly 1 says "track"; 0 takes the plural.
TEST(ListChange, TheNoticeGroupsItsNumbers) {
    struct Case {
        std::uint32_t count, added, gone;
        const char* text;
    };
    const Case cases[] = {
        {1204, 12, 3, "Library: 1,204 tracks (+12, -3)"},
        {0, 0, 2, "Library: 0 tracks (+0, -2)"},
        {1, 1, 0, "Library: 1 track (+1, -0)"},
        {999, 100, 1000, "Library: 999 tracks (+100, -1,000)"},
        {1000000, 0, 0, "Library: 1,000,000 tracks (+0, -0)"},
        {4294967295u, 12345, 0, "Library: 4,294,967,295 tracks (+12,345, -0)"},
    };
    for (const Case& c : cases) {
        char out[80];
        const ListChange change = {c.added, c.gone};
        // The returned length leaves out the terminating zero, as strlen does.
        const std::size_t length = library_notice(out, sizeof out, c.count, &change);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(length, std::strlen(c.text));
    }
    // A null change leaves out the whole part in parentheses, not just its numbers.
    char out[80];
    library_notice(out, sizeof out, 10000, nullptr);
    EXPECT_STREQ(out, "Library: 10,000 tracks") << "without the counts";
    // Room for 12 characters holds the 11 of "Library: 1," and the terminating zero, so the cut
    // may fall inside a number but the text still ends properly.
    char small[12];
    library_notice(small, sizeof small, 1204, nullptr);
    EXPECT_STREQ(small, "Library: 1,") << "cut to its room";
}

} // namespace
