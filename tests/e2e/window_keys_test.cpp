// The keys from the game's own window: its procedure taken over at the first
// frame and given back at an unload, another plugin's procedure beside the
// module's, what leaving the window does, a frame after a gap, and the
// queries where the window cannot be had.
#include "tests/e2e/playback.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using e2e::current_index;

constexpr int tracks = 5;

// The module's calls that would ask the window system about the keys or the
// foreground.
int system_calls = 0;
SHORT WINAPI counted_key_state(int key) {
    ++system_calls;
    return GetAsyncKeyState(key);
}
HWND WINAPI counted_foreground_window() {
    ++system_calls;
    return GetForegroundWindow();
}
DWORD WINAPI counted_window_process(HWND window, LPDWORD process) {
    ++system_calls;
    return GetWindowThreadProcessId(window, process);
}

class WindowKeys : public e2e::Playback {
protected:
    WindowKeys() { own_clock_ = true; }

    void start(const std::string& settings = "") { start_playing(settings, tracks); }

    HMODULE module() const { return GetModuleHandleA("tunebridge.asi"); }

    void count_system_calls() {
        standin::redirect_import(module(), "USER32.dll", "GetAsyncKeyState",
                                 reinterpret_cast<void*>(&counted_key_state));
        standin::redirect_import(module(), "USER32.dll", "GetForegroundWindow",
                                 reinterpret_cast<void*>(&counted_foreground_window));
        standin::redirect_import(module(), "USER32.dll", "GetWindowThreadProcessId",
                                 reinterpret_cast<void*>(&counted_window_process));
        system_calls = 0;
    }

    WNDPROC window_procedure() const {
        return reinterpret_cast<WNDPROC>(GetWindowLongA(standin::game_window(), GWL_WNDPROC));
    }
};

TEST_F(WindowKeys, AFrameAsksTheWindowSystemNothing) {
    start("key_next Ctrl+F5\r\nkey_previous Shift+Alt+F4\r\nkey_shuffle F3\r\nkey_title F6\r\n");
    count_system_calls();
    frame();
    standin::press_key(VK_F4);
    frame();
    {
        standin::send_key(VK_CONTROL, true);
        standin::press_key(VK_F5);
        frame();
        standin::send_key(VK_CONTROL, false);
    }
    standin::send_key(VK_F3, true);
    for (int held = 0; held < 5; ++held)
        frame();
    standin::send_key(VK_F3, false);
    frame();
    EXPECT_EQ(system_calls, 0);
    EXPECT_EQ(skips(), 1u) << "Ctrl+F5 acts, F4 without Shift and Alt does not";
}

// No key message carries a mouse button: a binding on one is queried.
TEST_F(WindowKeys, AMouseButtonBoundIsQueried) {
    start("key_next 0x05\r\n");
    count_system_calls();
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_XDOWN;
    inputs[0].mi.mouseData = XBUTTON1;
    inputs[1] = inputs[0];
    inputs[1].mi.dwFlags = MOUSEEVENTF_XUP;
    SendInput(2, inputs, sizeof(INPUT));
    frame();
    EXPECT_EQ(skips(), 1u);
    EXPECT_GT(system_calls, 0);
}

// Another plugin's procedure for the game's window, in front of the game's
// when the module takes the window over, or in front of the module's.
enum class OtherPlugin { none, before, after };

struct ChainCase {
    const char* name;
    OtherPlugin other;
    bool given_back_to_game; // after the unload; else the other plugin's is there
};
void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.name;
}

class Chain : public WindowKeys, public testing::WithParamInterface<ChainCase> {};

TEST_P(Chain, EveryMessageGoesOnAndTheProcedureIsGivenBackIfStillTheModules) {
    const OtherPlugin other = GetParam().other;
    if (other == OtherPlugin::before)
        standin::install_other_plugin_window_procedure();
    start();
    const WNDPROC modules = window_procedure();
    EXPECT_NE(modules, standin::game_window_procedure());
    EXPECT_NE(modules, standin::other_plugin_window_procedure());
    if (other == OtherPlugin::after)
        standin::install_other_plugin_window_procedure();

    standin::watch_window_messages();
    standin::press_key(VK_F5);
    SendMessageA(standin::game_window(), WM_APP + 7, 7, 0);
    frame();
    EXPECT_EQ(skips(), 1u);
    const std::vector<standin::WindowMessage>& game = standin::game_window_messages();
    for (const standin::WindowMessage& sent :
         {standin::WindowMessage{WM_KEYDOWN, VK_F5}, standin::WindowMessage{WM_KEYUP, VK_F5},
          standin::WindowMessage{WM_APP + 7, 7}})
        EXPECT_NE(std::find(game.begin(), game.end(), sent), game.end()) << sent.message;
    if (other != OtherPlugin::none) {
        EXPECT_TRUE(standin::other_plugin_window_messages() == game)
            << "the other plugin got " << standin::other_plugin_window_messages().size()
            << " messages, the game " << game.size();
    }

    standin::send_detach_notice(module());
    EXPECT_EQ(window_procedure(), GetParam().given_back_to_game
                                      ? standin::game_window_procedure()
                                      : standin::other_plugin_window_procedure());
    standin::watch_window_messages();
    SendMessageA(standin::game_window(), WM_APP + 8, 8, 0);
    EXPECT_EQ(game, (std::vector<standin::WindowMessage>{{WM_APP + 8, 8}}))
        << "still reaching the game's procedure";
}

const ChainCase chain_cases[] = {
    {"Alone", OtherPlugin::none, true},
    {"AnotherPluginBefore", OtherPlugin::before, false},
    {"AnotherPluginSince", OtherPlugin::after, false},
};
INSTANTIATE_TEST_SUITE_P(OtherPlugin, Chain, testing::ValuesIn(chain_cases),
                         [](const testing::TestParamInfo<ChainCase>& info) {
                             return info.param.name;
                         });

// The keys are queried where the host's handle is no window of the game:
// none yet, gone, or another program's; and where it is a window of the
// game's made on another thread, which the game's frames hear nothing from.
struct NoWindowCase {
    const char* name;
    HWND (*handle)();
    const char* why; // in the log's line
};
void PrintTo(const NoWindowCase& c, std::ostream* os) {
    *os << c.name;
}

class NoWindow : public WindowKeys, public testing::WithParamInterface<NoWindowCase> {};

TEST_P(NoWindow, TheKeysAreQueriedAndTheLogSaysSo) {
    const HWND handle = GetParam().handle();
    host::at<HWND>(host::game_window) = handle;
    start("log 1\r\n");
    count_system_calls();
    standin::press_key(VK_F5);
    frame();
    EXPECT_EQ(skips(), 1u);
    EXPECT_GT(system_calls, 0);
    EXPECT_EQ(window_procedure(), standin::game_window_procedure());
    char line[160];
    std::snprintf(line, sizeof line,
                  "Keys: the game's window (0x%08X) %s: the keys are queried instead.\r\n",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle)), GetParam().why);
    const std::string log = standin::read_file(dir_.path() + "\\tunebridge.log");
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

constexpr const char* not_the_games = "is no window of the game";

// A window made on a thread of its own, on the game's desktop, which lives
// on, its messages dispatched, until the process ends.
HWND thread_window = nullptr;
HANDLE thread_window_made = nullptr;
DWORD WINAPI make_thread_window(LPVOID desktop) {
    SetThreadDesktop(static_cast<HDESK>(desktop));
    thread_window =
        CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetEvent(thread_window_made);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
HWND another_threads_window() {
    thread_window_made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(CreateThread(nullptr, 0, make_thread_window, GetThreadDesktop(GetCurrentThreadId()),
                           0, nullptr),
              nullptr);
    EXPECT_EQ(WaitForSingleObject(thread_window_made, 10000), WAIT_OBJECT_0);
    EXPECT_NE(thread_window, nullptr);
    return thread_window;
}

const NoWindowCase no_window_cases[] = {
    {"NoneYet", [] { return HWND{}; }, not_the_games},
    {"Gone",
     [] {
         const HWND gone =
             CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
         DestroyWindow(gone);
         return gone;
     },
     not_the_games},
    {"AnotherProgramsWindow", [] { return GetDesktopWindow(); }, not_the_games},
    {"AnotherThreadsWindow", another_threads_window,
     "belongs to another thread than the game's frames"},
};
INSTANTIATE_TEST_SUITE_P(Handle, NoWindow, testing::ValuesIn(no_window_cases),
                         [](const testing::TestParamInfo<NoWindowCase>& info) {
                             return info.param.name;
                         });

// What is down when the keyboard goes to another program is let go there,
// where the game's window never hears of it: the next press in the game acts.
struct LeavingCase {
    const char* name;
    const char* settings;
    WORD held;
    std::uint32_t index_after; // of the advance after the press of F5, from 2
};
void PrintTo(const LeavingCase& c, std::ostream* os) {
    *os << c.name;
}

class Leaving : public WindowKeys, public testing::WithParamInterface<LeavingCase> {};

TEST_P(Leaving, ForgetsTheKeysDown) {
    start(GetParam().settings);
    standin::send_key(GetParam().held, true);
    frame();
    const std::size_t skips_before = skips();
    {
        standin::OtherProgramInFront other;
        standin::send_key(GetParam().held, false);
        frame();
    }
    frame();
    current_index() = 2;
    standin::press_key(VK_F5);
    frame();
    ASSERT_EQ(skips(), skips_before + 1);
    advance();
    EXPECT_EQ(current_index(), GetParam().index_after);
}

const LeavingCase leaving_cases[] = {
    {"TheKeyItself", "", VK_F5, 3},
    {"AModifier", "key_next F5\r\nkey_previous Ctrl+F5\r\n", VK_CONTROL, 3},
};
INSTANTIATE_TEST_SUITE_P(Held, Leaving, testing::ValuesIn(leaving_cases),
                         [](const testing::TestParamInfo<LeavingCase>& info) {
                             return info.param.name;
                         });

// The game stops calling its frame for a while (a menu, a loading screen,
// another program in front) and F5 goes down meanwhile: held on, it never
// acts; the next press does. With the keys from the window and queried.
struct GapCase {
    const char* name;
    bool queried;
    bool in_another_program; // F5 goes down there, and the game is back with no frame between
};
void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.name;
}

class Gap : public WindowKeys, public testing::WithParamInterface<GapCase> {};

TEST_P(Gap, AFrameAfterAGapOnlyLooks) {
    if (GetParam().queried)
        host::at<HWND>(host::game_window) = nullptr;
    start();
    frame();
    {
        std::optional<standin::OtherProgramInFront> other;
        if (GetParam().in_another_program)
            other.emplace();
        standin::send_key(VK_F5, true);
        standin::dispatch_messages();
        // Longer than the 250 ms a frame may come after the one before; the
        // wait lets Wine hand the key on meanwhile.
        move_own_clock(300);
        Sleep(300);
    }
    frame();
    frame();
    standin::send_key(VK_F5, false);
    frame();
    EXPECT_EQ(skips(), 0u);
    standin::press_key(VK_F5);
    frame();
    EXPECT_EQ(skips(), 1u);
}

const GapCase gap_cases[] = {
    {"FromTheWindow", false, false},
    {"FromTheWindowAfterAnotherProgram", false, true},
    {"Queried", true, false},
    {"QueriedAfterAnotherProgram", true, true},
};
INSTANTIATE_TEST_SUITE_P(Keys, Gap, testing::ValuesIn(gap_cases),
                         [](const testing::TestParamInfo<GapCase>& info) {
                             return info.param.name;
                         });

} // namespace
