// Keys of the player's own choosing, the music player's shuffle, and two
// copies of the module in one game.
#include "tests/e2e/playback.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using e2e::countdown;
using e2e::current_index;
using e2e::shown_title;

// Holds the modifiers down until it goes.
class Held {
public:
    explicit Held(std::vector<WORD> keys) : keys_(std::move(keys)) {
        for (WORD key : keys_)
            standin::send_key(key, true);
    }
    ~Held() {
        for (WORD key : keys_)
            standin::send_key(key, false);
    }

private:
    std::vector<WORD> keys_;
};

int key_queries = 0;
std::set<int> keys_queried;
SHORT WINAPI counted_get_async_key_state(int key) {
    ++key_queries;
    keys_queried.insert(key);
    return GetAsyncKeyState(key);
}

class Keys : public e2e::Playback {
protected:
    void start(const std::string& settings, int count = 5) { start_playing(settings, count); }

    void count_key_queries() {
        HMODULE module = GetModuleHandleA("tunebridge.asi");
        ASSERT_NE(module, nullptr);
        standin::redirect_import(module, "USER32.dll", "GetAsyncKeyState",
                                 reinterpret_cast<void*>(&counted_get_async_key_state));
        key_queries = 0;
        keys_queried.clear();
    }
};

TEST_F(Keys, ARemappedKeyWithModifiersActsOnlyWhileTheyAreHeld) {
    start("key_next Ctrl+Shift+F5\r\nkey_previous 0x75\r\nkey_shuffle none\r\n");
    standin::press_key(VK_F5);
    frame();
    {
        Held ctrl({VK_CONTROL});
        standin::press_key(VK_F5);
        frame();
    }
    EXPECT_EQ(skips(), 0u) << "F5 without both of its modifiers";
    {
        Held ctrl_shift({VK_CONTROL, VK_SHIFT});
        standin::press_key(VK_F5);
        frame();
    }
    EXPECT_EQ(skips(), 1u);
    // Modifiers let go before the frame: the press is gone with them.
    {
        Held ctrl_shift({VK_CONTROL, VK_SHIFT});
        standin::press_key(VK_F5);
    }
    frame();
    EXPECT_EQ(skips(), 1u);

    // F6, given by its code, is the previous key now; F4 and F3 do nothing.
    current_index() = 3;
    standin::press_key(VK_F4);
    standin::press_key(VK_F3);
    frame();
    EXPECT_EQ(skips(), 1u);
    standin::press_key(VK_F6);
    frame();
    EXPECT_EQ(skips(), 2u);
    advance();
    EXPECT_EQ(current_index(), 2u) << "one step back, and shuffle still off";
    advance();
    EXPECT_EQ(current_index(), 3u);
}

// Two actions on one key: the binding naming the most of the modifiers held
// acts, and it alone.
struct SharedKeyCase {
    const char* name;
    const char* settings;
    std::vector<WORD> held;
    const char* acts; // "next", "previous" or "title"
};
void PrintTo(const SharedKeyCase& c, std::ostream* os) { *os << c.name; }

class SharedKey : public Keys, public testing::WithParamInterface<SharedKeyCase> {};

TEST_P(SharedKey, TheMostSpecificBindingActs) {
    start(GetParam().settings);
    current_index() = 2;
    countdown() = 0;
    {
        Held held(GetParam().held);
        standin::press_key(VK_F5);
        frame();
    }
    // Whatever else the press was kept for would act in these.
    frame();
    frame();
    const std::string acts = GetParam().acts;
    if (acts == "title") {
        EXPECT_EQ(skips(), 0u);
        EXPECT_EQ(countdown(), 60);
        return;
    }
    ASSERT_EQ(skips(), 1u);
    advance();
    EXPECT_EQ(current_index(), acts == "next" ? 3u : 1u);
}

const SharedKeyCase shared_key_cases[] = {
    {"NextF5_PreviousCtrlF5_F5", "key_next F5\r\nkey_previous Ctrl+F5\r\n", {}, "next"},
    {"NextF5_PreviousCtrlF5_CtrlF5", "key_next F5\r\nkey_previous Ctrl+F5\r\n", {VK_CONTROL}, "previous"},
    {"NextF5_PreviousCtrlF5_ShiftF5", "key_next F5\r\nkey_previous Ctrl+F5\r\n", {VK_SHIFT}, "next"},
    {"NextCtrlF5_PreviousF5_F5", "key_next Ctrl+F5\r\nkey_previous F5\r\n", {}, "previous"},
    {"NextCtrlF5_PreviousF5_CtrlF5", "key_next Ctrl+F5\r\nkey_previous F5\r\n", {VK_CONTROL}, "next"},
    {"NextF5_TitleShiftF5_ShiftF5", "key_next F5\r\nkey_title Shift+F5\r\n", {VK_SHIFT}, "title"},
};
INSTANTIATE_TEST_SUITE_P(Bindings, SharedKey, testing::ValuesIn(shared_key_cases),
                         [](const testing::TestParamInfo<SharedKeyCase>& info) { return info.param.name; });

TEST_F(Keys, TheTitleKeyShowsTheTitleAgain) {
    start("key_title F7\r\n");
    advance();
    ASSERT_EQ(shown_title(), e2e::numbered_title(1));
    countdown() = 0;
    // Another plugin wrote over the title in the meantime.
    standin::press_key(VK_F7);
    frame();
    EXPECT_EQ(countdown(), 60);
    EXPECT_EQ(shown_title(), e2e::numbered_title(1));
    EXPECT_EQ(current_index(), 1u);
    EXPECT_EQ(skips(), 0u);
}

// Where the game's window cannot be had (see window_keys_test.cpp).
TEST_F(Keys, AFrameQueriesEachConfiguredKeyOnceAndModifiersOnlyForAPress) {
    host::at<HWND>(host::game_window) = nullptr;
    start("key_next Ctrl+F5\r\nkey_previous Shift+Alt+F4\r\nkey_shuffle F3\r\nkey_title F6\r\n");
    count_key_queries();
    frame();
    EXPECT_EQ(key_queries, 4);
    EXPECT_EQ(keys_queried, (std::set<int>{VK_F5, VK_F4, VK_F3, VK_F6}));

    key_queries = 0;
    standin::press_key(VK_F4);
    frame();
    EXPECT_EQ(key_queries, 7) << "the four keys, then Ctrl, Shift and Alt once for the press";
    EXPECT_EQ(skips(), 0u);

    key_queries = 0;
    {
        Held shift_alt({VK_SHIFT, VK_MENU});
        standin::press_key(VK_F4);
        frame();
    }
    EXPECT_EQ(key_queries, 7);
    EXPECT_EQ(skips(), 1u);

    host::at<std::uint8_t>(host::player_active) = 0;
    key_queries = 0;
    frame();
    EXPECT_EQ(key_queries, 0);
}

TEST_F(Keys, ShuffleRoundsCountATuneInAndStepBackThroughTheHistory) {
    prepare("shuffle 1\r\nshuffle_order 1\r\n", 4);
    const host::TrackRecord* record = standin::host_records().at(2);
    standin::set_virtual_position(record->stream_start_ms + 1);
    ASSERT_EQ(standin::tune_in()->index, 2u);
    for (int i = 0; i < 61; ++i)
        standin::frame();
    ASSERT_EQ(shown_title(), e2e::numbered_title(2));

    // The tune-in's track played in this round: the other three follow.
    std::vector<std::uint32_t> played = {2};
    for (int i = 0; i < 3; ++i) {
        advance();
        played.push_back(current_index());
        EXPECT_EQ(shown_title(), e2e::numbered_title(current_index()));
    }
    std::vector<std::uint32_t> sorted = played;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::uint32_t>{0, 1, 2, 3}));

    // F4 goes back through what played, tune-in included; the advances then
    // go forward through it again.
    for (int back = 2; back >= 0; --back) {
        standin::press_key(VK_F4);
        frame();
        advance();
        EXPECT_EQ(current_index(), played[back]);
    }
    for (int forward = 1; forward <= 3; ++forward) {
        advance();
        EXPECT_EQ(current_index(), played[forward]);
    }
    // A new round never starts with the track that just played.
    advance();
    EXPECT_NE(current_index(), played[3]);
}

// The game tunes in to track 3 while shuffle is off, and the title shows by
// the title key or after the banner; whichever way, the history the
// previous key walks back through holds that track.
struct TuneInCase {
    const char* name;
    bool title_key; // the banner is over, and the key is pressed at the tune-in
    int frames;     // after the tune-in; the banner shows for 60
    std::vector<std::uint32_t> back; // where the previous key goes, one after the other
};
void PrintTo(const TuneInCase& c, std::ostream* os) { *os << c.name; }

const TuneInCase tune_in_cases[] = {
    {"DuringTheBanner", false, 10, {3}},
    {"ShownByTheTitleKey", true, 1, {3, 1}},
};

class TuneInPlayed : public Keys, public testing::WithParamInterface<TuneInCase> {};

TEST_P(TuneInPlayed, IsInTheHistory) {
    start("shuffle_order 1\r\nkey_title F6\r\n", 5);
    if (GetParam().title_key) {
        for (int i = 0; i < 61; ++i)
            standin::frame();
        advance();
        ASSERT_EQ(current_index(), 1u);
    }
    host::at<std::uint8_t>(host::player_active) = 0;
    standin::set_virtual_position(standin::host_records().at(3)->stream_start_ms);
    ASSERT_EQ(standin::tune_in()->index, 3u);
    if (GetParam().title_key) {
        // The first frame back only looks.
        standin::frame();
        standin::press_key(VK_F6);
    }
    for (int i = 0; i < GetParam().frames; ++i)
        standin::frame();
    advance();
    ASSERT_EQ(current_index(), 4u);
    standin::press_key(VK_F3);
    frame();
    for (std::uint32_t back : GetParam().back) {
        standin::press_key(VK_F4);
        frame();
        advance();
        EXPECT_EQ(current_index(), back);
    }
}

INSTANTIATE_TEST_SUITE_P(Shown, TuneInPlayed, testing::ValuesIn(tune_in_cases),
                         [](const testing::TestParamInfo<TuneInCase>& info) { return info.param.name; });

// One start of the game: the first shuffled tracks of a long list, written to
// the file the environment names; nothing without it.
TEST_F(Keys, DrawShuffleOrder) {
    char file[MAX_PATH];
    if (GetEnvironmentVariableA("TUNEBRIDGE_ORDER_FILE", file, sizeof file) == 0)
        GTEST_SKIP() << "run by ShuffleOrderDiffersFromOneStartOfTheGameToTheNext";
    start("shuffle 1\r\nshuffle_order 1\r\n", 40);
    std::string order;
    for (int i = 0; i < 10; ++i) {
        advance();
        order += std::to_string(current_index()) + " ";
    }
    std::FILE* out = std::fopen(file, "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(order.c_str(), out);
    std::fclose(out);
}

std::string order_of_one_start(const std::string& file) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string command = "\"" + std::string(exe) + "\" --gtest_filter=Keys.DrawShuffleOrder \"" +
                          standin::module_path() + "\"";
    SetEnvironmentVariableA("TUNEBRIDGE_ORDER_FILE", file.c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
    SetEnvironmentVariableA("TUNEBRIDGE_ORDER_FILE", nullptr);
    if (!started)
        return "<not started>";
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::string order;
    if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
        char text[256] = {};
        order.assign(text, std::fread(text, 1, sizeof text - 1, in));
        std::fclose(in);
    }
    return order;
}

TEST_F(Keys, ShuffleOrderDiffersFromOneStartOfTheGameToTheNext) {
    const std::string first = order_of_one_start(dir_.path() + "\\first.txt");
    const std::string second = order_of_one_start(dir_.path() + "\\second.txt");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
}

class TwoCopies : public Keys {};

TEST_F(TwoCopies, ActAsOne) {
    add_numbered_tracks(5);
    dir_.write_file("tunebridge.cfg", "key_title F7\r\n");
    // The same module under two names in two folders, as a player may leave
    // it; loaded for good, so the files go once the process has.
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string copies = temp + std::string("tunebridge-copies-") + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(copies.c_str(), nullptr);
    CreateDirectoryA((copies + "\\scripts").c_str(), nullptr);
    standin::remove_when_this_process_ends(copies);
    const std::string game_copy = copies + "\\tunebridge.asi";
    const std::string scripts_copy = copies + "\\scripts\\TuneBridge-old.asi";
    ASSERT_TRUE(CopyFileA(standin::module_path().c_str(), game_copy.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(standin::module_path().c_str(), scripts_copy.c_str(), FALSE));

    HMODULE first = LoadLibraryA(game_copy.c_str());
    ASSERT_NE(first, nullptr);
    const standin::Snapshot after_first = standin::snapshot();
    const std::uintptr_t frame_target = standin::call_target(host::frame_call_site);
    HMODULE second = LoadLibraryA(scripts_copy.c_str());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(standin::describe(standin::changed_bytes(after_first)), "") << "the second copy wrote nothing";
    EXPECT_EQ(standin::call_target(host::frame_call_site), frame_target);

    standin::redirect_import(second, "USER32.dll", "GetAsyncKeyState",
                             reinterpret_cast<void*>(&counted_get_async_key_state));
    key_queries = 0;
    build_list();
    host::at<std::uint8_t>(host::player_active) = 1;
    frame();
    current_index() = 3;
    standin::press_key(VK_F4);
    frame();
    EXPECT_EQ(skips(), 1u);
    advance();
    EXPECT_EQ(current_index(), 2u);
    EXPECT_EQ(shown_title(), e2e::numbered_title(2));
    countdown() = 0;
    standin::press_key(VK_F7);
    frame();
    EXPECT_EQ(countdown(), 60);
    EXPECT_EQ(key_queries, 0) << "the second copy polls nothing";
}

} // namespace
