// Track advance at the host's advance site: the order, shuffle, the title
// written into the host and its display countdown.
#include "tests/e2e/playback.h"

#include <windows.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using e2e::countdown;
using e2e::current_index;
using e2e::mp3_file;
using e2e::numbered_title;
using e2e::shown_title;
using e2e::tag_block;
using e2e::track_count;

using Advance = e2e::Playback;

struct CountdownCase {
    const char* name;
    const char* settings;
    std::uint8_t after_advance; // the countdown was 7 before it
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const CountdownCase& c, std::ostream* os) { *os << c.name; }

// The test sets the countdown to 7 before each advance, a value that differs from a full showing
// of 60, so a restart and an untouched countdown can be told apart.
const CountdownCase countdown_cases[] = {
    {"RestartsAtEveryAdvance", "", 60},
    {"LeftAloneWithShowAlways", "show_always 1\r\n", 7},
};

class Countdown : public Advance, public testing::WithParamInterface<CountdownCase> {};

TEST_P(Countdown, AfterEachAdvance) {
    add_numbered_tracks(3);
    load(GetParam().settings);
    build_list();
    // The last two steps cover the wrap from track 2 to 0 and the first advance after it.
    for (std::uint32_t index : {1u, 2u, 0u, 1u}) {
        countdown() = 7;
        advance();
        ASSERT_EQ(current_index(), index);
        EXPECT_EQ(shown_title(), numbered_title(index));
        EXPECT_EQ(countdown(), GetParam().after_advance) << "at track " << index;
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, Countdown, testing::ValuesIn(countdown_cases),
                         [](const testing::TestParamInfo<CountdownCase>& info) { return info.param.name; });

// The generator's first values from its state at load.
const std::uint32_t first_random_values[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};

// Each advance takes exactly one value, modulo the seven tracks: 41 gives 6, 18467 gives 1, 6334
// gives 6 again. One extra draw anywhere, at load or while the list is built, would shift every
// later index and fail the test.
TEST_F(Advance, ShuffleDrawsFromTheGeneratorAtItsFirstState) {
    add_numbered_tracks(7);
    load("shuffle 1\r\n");
    build_list();
    for (std::uint32_t value : first_random_values) {
        countdown() = 0;
        advance();
        const std::uint32_t index = value % 7;
        ASSERT_EQ(current_index(), index) << "drawn " << value;
        EXPECT_EQ(shown_title(), numbered_title(index));
        EXPECT_EQ(countdown(), 60);
    }
}

// The host's count or index disagrees with its list of three tracks.
struct PastTheEndCase {
    const char* name;
    const char* settings;
    std::uint32_t count;
    std::uint32_t index;
};
void PrintTo(const PastTheEndCase& c, std::ostream* os) { *os << c.name; }

// With count 5, index 2 moves on to 3, which is below the count but past the list's last index, 2.
// Index 7 is past the count before the advance. In the shuffled case 41 % 100 stays 41, far past
// the list; its index is 0 from the start, so the index check alone would pass even if nothing had
// moved.
const PastTheEndCase past_the_end_cases[] = {
    {"CountLargerThanTheList", "", 5, 2},
    {"IndexPastTheCount", "", 3, 7},
    {"ShuffledPastTheList", "shuffle 1\r\n", 100, 0}, // draws 41
};

class PastTheEnd : public Advance, public testing::WithParamInterface<PastTheEndCase> {};

TEST_P(PastTheEnd, StartsOverAtTheFirstTrack) {
    add_numbered_tracks(3);
    load(GetParam().settings);
    build_list();
    // Set after the list is built, because building it stores the real count.
    track_count() = GetParam().count;
    current_index() = GetParam().index;

    advance();

    EXPECT_EQ(current_index(), 0u);
    EXPECT_EQ(shown_title(), numbered_title(0));
    EXPECT_EQ(countdown(), 60);
}

INSTANTIATE_TEST_SUITE_P(Hosts, PastTheEnd, testing::ValuesIn(past_the_end_cases),
                         [](const testing::TestParamInfo<PastTheEndCase>& info) { return info.param.name; });

// The title buffer has 90 units, one of them for the closing zero. The 89-character name fits
// whole, the 90-character one loses its final "3", and the longest keeps only 89 letters c.
TEST_F(Advance, LongFileNamesAreCutTo89Units) {
    // write_relative creates no folders, so MP3 must exist first; the relative path relies on the
    // game folder being the current directory.
    ASSERT_TRUE(CreateDirectoryA("MP3", nullptr));
    const std::vector<std::string> names = {
        std::string(85, 'a') + ".mp3",  // 89 characters
        std::string(86, 'b') + ".mp3",  // 90
        std::string(196, 'c') + ".mp3", // 200
    };
    for (const std::string& name : names)
        e2e::write_relative("MP3\\" + name, mp3_file());
    load();
    build_list();

    std::map<std::string, std::wstring> titles;
    for (const std::string& name : names)
        titles[name] = e2e::widen(name.substr(0, 89));
    expect_titles_by_name_through_the_wrap(titles);
}

// The same tag bytes under the ANSI code page Wine takes from LC_ALL.
struct CodePageTitle {
    UINT code_page;
    const char* locale; // LC_ALL that selects it
    std::wstring title;
};

const CodePageTitle code_page_titles[] = {
    {1252, "C", L"\x00C0\x00E1 - \x00E9\x00F1"},
    {1251, "ru_RU.UTF-8", L"\x0410\x0431 - \x0439\x0441"},
    {1253, "el_GR.UTF-8", L"\x0390\x03B1 - \x03B9\x03C1"},
};

using CodePage = Advance;

TEST_F(CodePage, TagTextIsConvertedFromTheAnsiCodePage) {
    // An LC_ALL found in the table must have selected its code page, but the expected title is
    // chosen by GetACP alone. With LC_ALL unset or unlisted, the test still runs if the active
    // code page is in the table, and is skipped otherwise.
    char locale[64] = "";
    GetEnvironmentVariableA("LC_ALL", locale, sizeof locale);
    const CodePageTitle* expected = nullptr;
    for (const CodePageTitle& c : code_page_titles) {
        if (std::string(locale) == c.locale) {
            EXPECT_EQ(GetACP(), c.code_page) << "LC_ALL=" << locale;
        }
        if (GetACP() == c.code_page)
            expected = &c;
    }
    if (expected == nullptr)
        GTEST_SKIP() << "no title known for code page " << GetACP();
    dir_.write_file("MP3\\song.mp3", mp3_file(tag_block("\xE9\xF1", "\xC0\xE1")));
    load("unicode_titles 1\r\n");
    build_list();

    // With a single track the advance wraps from index 0 back to 0 and still writes the title.
    advance();

    EXPECT_EQ(current_index(), 0u);
    EXPECT_EQ(shown_title(), expected->title);
}

} // namespace
