// F5, F4 and F3 pressed for real (SendInput) and polled at the host's
// per-frame call site, seen through the stream calls and the advance order.
#include "tests/e2e/playback.h"

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using e2e::current_index;
using e2e::shown_title;

// Seven keeps the shuffle arithmetic clear of the wrap: 41 % 7 is 6 and 18467 % 7 is 1, so the
// steps around the second value, 0, 2 and 3, are all plain neighbours.
constexpr std::uint32_t tracks = 7;

class HotKeys : public e2e::Playback {
protected:
    // Seven tagged tracks, the list built and the player tuned in; the
    // first frame after it only looks.
    void start(const std::string& settings = "") { start_playing(settings, tracks); }

    // The track the next advance lands on, with its title.
    void expect_advance_to(std::uint32_t index) {
        // This moves the player on, so calls in a row follow one another: each one starts from the
        // track the last one reached.
        advance();
        EXPECT_EQ(current_index(), index);
        EXPECT_EQ(shown_title(), e2e::numbered_title(index));
    }
};

struct SkipCase {
    const char* name;
    std::int32_t length;
    std::int32_t position;
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

// Each position is the length minus 100, with no clamp at zero: a stream of 50 is expected to be
// set to -50.
const SkipCase skip_cases[] = {
    {"Length5000", 5000, 4900},
    {"Length100", 100, 0},
    {"ShorterThan100", 50, -50},
};

class Skip : public HotKeys, public testing::WithParamInterface<SkipCase> {};

TEST_P(Skip, F5MovesThePlayingStreamTo100BeforeItsEnd) {
    start();
    standin::set_stream_length(GetParam().length);
    // The handle of the stream playing now, not of the one at load.
    const std::uint32_t handle = 0x0BADCAFE;
    host::at<std::uint32_t>(host::stream_handle) = handle;

    standin::press_key(VK_F5);
    frame();

    // A skip is one length query followed by one position call, and both must carry the handle
    // stored just above.
    ASSERT_EQ(standin::stream_queries().size(), 1u);
    EXPECT_EQ(standin::stream_queries()[0].handle, handle);
    ASSERT_EQ(skips(), 1u);
    EXPECT_EQ(standin::stream_positions()[0].handle, handle);
    EXPECT_EQ(standin::stream_positions()[0].position, GetParam().position);
    EXPECT_EQ(current_index(), 0u) << "a skip leaves the track change to the host";

    // No key was sent since the last frame, so a second skip here would mean that the same press
    // was counted twice.
    frame();
    EXPECT_EQ(skips(), 1u) << "one press, one skip";
}

INSTANTIATE_TEST_SUITE_P(Streams, Skip, testing::ValuesIn(skip_cases),
                         [](const testing::TestParamInfo<SkipCase>& info) { return info.param.name; });

// Routines another plugin put in the host's slots after start-up.
std::vector<std::uint32_t> replaced_query_handles;
// The replaced routines have no parameter for a caller's own data, so what they receive is kept in
// globals.
std::vector<std::int32_t> replaced_positions;

int __stdcall replaced_query(std::uint32_t handle, std::int32_t* length, std::int32_t* other) {
    replaced_query_handles.push_back(handle);
    *length = 777;
    *other = 0;
    return 1;
}

int __stdcall replaced_set_position(std::uint32_t, std::int32_t position) {
    replaced_positions.push_back(position);
    return 1;
}

TEST_F(HotKeys, EachSkipCallsTheRoutinesInTheSlotsAtThatMoment) {
    start();
    standin::press_key(VK_F5);
    frame();
    ASSERT_EQ(skips(), 1u);
    host::at<std::uintptr_t>(host::stream_query_slot) = reinterpret_cast<std::uintptr_t>(&replaced_query);
    host::at<std::uintptr_t>(host::stream_position_slot) = reinterpret_cast<std::uintptr_t>(&replaced_set_position);

    standin::press_key(VK_F5);
    frame();

    EXPECT_EQ(replaced_query_handles, std::vector<std::uint32_t>{standin::stream_handle_value});
    EXPECT_EQ(replaced_positions, std::vector<std::int32_t>{677});
    EXPECT_EQ(skips(), 1u);
}

struct BackCase {
    const char* name;
    std::uint32_t from;
    std::uint32_t to;
};
void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

// From track 3 the advances after F4 land on 2, then 3. From track 0 they wrap to 6, then go on to
// (6 + 1) % 7, which is 0.
const BackCase back_cases[] = {
    {"FromTheMiddle", 3, 2},
    {"FromTheFirstToTheLast", 0, tracks - 1},
};

class StepBack : public HotKeys, public testing::WithParamInterface<BackCase> {};

TEST_P(StepBack, F4SkipsAndTheNextAdvanceGoesBackOnce) {
    start();
    // Set after start() and before the key, because the step back is counted from the track
    // current at the advance.
    current_index() = GetParam().from;

    standin::press_key(VK_F4);
    frame();

    ASSERT_EQ(skips(), 1u);
    EXPECT_EQ(standin::stream_positions()[0].position, 4900);
    expect_advance_to(GetParam().to);
    expect_advance_to((GetParam().to + 1) % tracks);
}

INSTANTIATE_TEST_SUITE_P(Indices, StepBack, testing::ValuesIn(back_cases),
                         [](const testing::TestParamInfo<BackCase>& info) { return info.param.name; });

// 41, 18467 and 6334 are the generator's first values.
TEST_F(HotKeys, F3TurnsShuffleOnAndOff) {
    // With shuffle on the advances land on 6 and 1; once it is off they go on in order from there,
    // to 2 and 3. F3 itself never moves the stream, hence no skips.
    start();

    standin::press_key(VK_F3);
    frame();
    EXPECT_EQ(skips(), 0u);
    expect_advance_to(41 % tracks);
    expect_advance_to(18467 % tracks);

    standin::press_key(VK_F3);
    frame();
    expect_advance_to(18467 % tracks + 1);
    expect_advance_to(18467 % tracks + 2);
    EXPECT_EQ(skips(), 0u);
}

// F4 still skips while shuffle is on, but its step back stays pending through the shuffled
// advances to 6 and 1. With shuffle off, the next advance uses it up, going from 1 to 0, and the
// one after returns to 1.
TEST_F(HotKeys, StepBackWaitsUntilShuffleIsOff) {
    start("shuffle 1\r\n");

    standin::press_key(VK_F4);
    frame();
    ASSERT_EQ(skips(), 1u);
    expect_advance_to(41 % tracks);
    expect_advance_to(18467 % tracks);

    standin::press_key(VK_F3);
    frame();
    expect_advance_to(18467 % tracks - 1);
    expect_advance_to(18467 % tracks);
}

TEST_F(HotKeys, AHeldKeyIsOnePressHoweverOftenItRepeats) {
    start();
    // The keyboard repeats the key-down between frames until the key-up.
    for (int repeat = 0; repeat < 10; ++repeat) {
        // Key-downs with no key-up between them: the first is a press, the other nine are repeats.
        standin::send_key(VK_F5, true);
        frame();
    }
    for (int held = 0; held < 30; ++held)
        frame();
    // The frames after the release check that a key-up does not count as a press either.
    standin::send_key(VK_F5, false);
    for (int after = 0; after < 3; ++after)
        frame();
    EXPECT_EQ(skips(), 1u);

    standin::press_key(VK_F5);
    frame();
    EXPECT_EQ(skips(), 2u) << "the next press after the key-up";
}

// Where the player is when the key goes down: away from the station, or in
// another program (the game pauses there). Neither press acts, then or when
// the player comes back; the next press in the game does.
struct AwayCase {
    const char* name;
    bool other_program;
};
void PrintTo(const AwayCase& c, std::ostream* os) { *os << c.name; }

class Away : public HotKeys, public testing::WithParamInterface<AwayCase> {};

TEST_P(Away, APressMadeElsewhereNeverActs) {
    start();
    {
        // Lives until the end of this block, so both presses are made and polled with the other
        // program in front, and the game is back in front for the frames below.
        std::optional<standin::OtherProgramInFront> other;
        if (GetParam().other_program)
            other.emplace();
        else
            host::at<std::uint8_t>(host::player_active) = 0;
        standin::press_key(VK_F5);
        frame();
        standin::press_key(VK_F4);
        frame();
        // Counts queries rather than skips, so even asking for the stream's length would fail the
        // test.
        EXPECT_EQ(standin::stream_queries().size(), 0u);
    }
    host::at<std::uint8_t>(host::player_active) = 1;
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(standin::stream_queries().size(), 0u);

    standin::press_key(VK_F5);
    frame();
    EXPECT_EQ(skips(), 1u);
}

const AwayCase away_cases[] = {
    {"OnAnotherStation", false},
    {"InAnotherProgram", true},
};
INSTANTIATE_TEST_SUITE_P(Player, Away, testing::ValuesIn(away_cases),
                         [](const testing::TestParamInfo<AwayCase>& info) { return info.param.name; });

// The key is already down when the player comes back. Being down is not enough to act: the press
// belongs to the time away, and neither the held frames nor the release may turn it into a skip.
TEST_F(HotKeys, AKeyHeldWhileThePlayerComesBackActsOnlyWhenPressedAgain) {
    start();
    host::at<std::uint8_t>(host::player_active) = 0;
    standin::send_key(VK_F5, true);
    frame();
    host::at<std::uint8_t>(host::player_active) = 1;
    for (int i = 0; i < 5; ++i)
        frame();
    standin::send_key(VK_F5, false);
    frame();
    EXPECT_EQ(skips(), 0u);
    standin::press_key(VK_F5);
    frame();
    EXPECT_EQ(skips(), 1u);
}

// Both presses wait for the same frame. F5 acts in it, and the advance to 1 shows shuffle still
// off; F3 is kept for the next frame, after which the advance lands on 41 % 7, which is 6.
TEST_F(HotKeys, OneKeyActsPerPoll) {
    start();

    standin::press_key(VK_F5);
    standin::press_key(VK_F3);
    frame();
    EXPECT_EQ(skips(), 1u);
    expect_advance_to(1);

    frame();
    EXPECT_EQ(skips(), 1u);
    expect_advance_to(41 % tracks);
}

} // namespace

namespace {

// Cuts each character down to one byte, so it holds for ASCII text alone, which the numbered
// titles have to be.
std::string narrow(const std::wstring& ascii) {
    return std::string(ascii.begin(), ascii.end());
}

// The frames of the next count that draw text.
int frames_drawing(const std::string& text, int count) {
    int drawing = 0;
    for (int i = 0; i < count; ++i) {
        // Each pass runs one frame of the host, so a call also moves time on by count frames. A
        // frame that draws nothing adds nothing, even when text is empty.
        const std::optional<standin::DrawnTitle> drawn = standin::frame();
        drawing += drawn && drawn->text == text;
    }
    return drawing;
}

struct NoticeCase {
    const char* name;
    bool show_always;
};
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class ShuffleNotice : public HotKeys, public testing::WithParamInterface<NoticeCase> {};

TEST_P(ShuffleNotice, ShowsForOneShowingThenThePlayingTitleIsBack) {
    start(std::string("show_shuffle 1\r\n") + (GetParam().show_always ? "show_always 1\r\n" : ""));
    // The game's own showing of the station turned the display on, and with
    // show_always nothing counts it down.
    if (GetParam().show_always)
        e2e::countdown() = 1;
    advance();
    const std::string title = narrow(e2e::numbered_title(1));
    ASSERT_EQ(frames_drawing(title, 60), 60);
    const std::string after_a_showing = GetParam().show_always ? title : "";
    ASSERT_EQ(standin::screen_title(), after_a_showing);

    standin::press_key(VK_F3);
    // The count runs 20 frames past the notice's 60, so the checks below see the display after it
    // has ended.
    EXPECT_EQ(frames_drawing("Shuffle on", 80), 60);
    EXPECT_EQ(shown_title(), e2e::numbered_title(1)) << "written back";
    EXPECT_EQ(standin::screen_title(), after_a_showing) << "without a showing of its own";
    EXPECT_EQ(skips(), 0u);

    // A track's title shown meanwhile ends the notice, and stays.
    standin::press_key(VK_F3);
    // Ten frames leave the notice unfinished when the next track's title arrives. The later count
    // of zero shows that its remaining frames do not come back.
    EXPECT_EQ(frames_drawing("Shuffle off", 10), 10);
    advance();
    EXPECT_EQ(current_index(), 2u) << "shuffle is off";
    const std::string next = narrow(e2e::numbered_title(2));
    EXPECT_EQ(frames_drawing(next, 60), 60);
    EXPECT_EQ(frames_drawing("Shuffle off", 60), 0);
    EXPECT_EQ(shown_title(), e2e::numbered_title(2));
}

const NoticeCase notice_cases[] = {
    {"TitleShownForAWhile", false},
    {"TitleAlwaysShown", true},
};
INSTANTIATE_TEST_SUITE_P(Display, ShuffleNotice, testing::ValuesIn(notice_cases),
                         [](const testing::TestParamInfo<NoticeCase>& info) { return info.param.name; });

TEST_F(HotKeys, WithoutTheNoticeTheShuffleKeyShowsNothing) {
    start();
    advance();
    // Run for its frames, not its result: it uses up the 60 frames of the track's title before the
    // key is pressed.
    frames_drawing("", 60);
    standin::press_key(VK_F3);
    EXPECT_EQ(frames_drawing("Shuffle on", 5), 0);
    EXPECT_EQ(shown_title(), e2e::numbered_title(1));
}

} // namespace
