// The game's window with its procedure, another plugin's procedure in front
// of it, and another program's window put in front of the game's.
#include "standin/standin.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace standin {
namespace {

constexpr char window_class[] = "TuneBridgeStandInGame";
constexpr char other_window_class[] = "TuneBridgeStandInOther";
constexpr char other_program_variable[] = "TUNEBRIDGE_OTHER_PROGRAM";
// Wine hands the foreground over through messages: long enough for a
// loaded machine, short enough that a broken setup fails fast.
constexpr DWORD foreground_wait_ms = 5000;

HWND the_game_window = nullptr;

// Off until watch_window_messages turns it on; nothing turns it off again.
bool watching = false;
std::vector<WindowMessage> game_messages;
std::vector<WindowMessage> other_plugin_messages;
// The procedure SetWindowLongA replaced; other_plugin_procedure hands each message on to it.
WNDPROC behind_other_plugin = nullptr;

// The game reads its keyboard from these messages and leaves nothing of
// them to the system: no Alt+F4 closing, no menu mode after Alt or F10.
bool is_key_message(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP;
}

LRESULT CALLBACK game_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Recorded before the key filter below, so the messages the game swallows are in the list too.
    if (watching)
        game_messages.push_back({message, wparam});
    // The system uses the low four bits of a WM_SYSCOMMAND wparam itself, so they are masked off
    // before the compare: 0xF103 becomes 0xF100, which is SC_KEYMENU.
    if (is_key_message(message) || (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_KEYMENU))
        return 0;
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK other_plugin_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (watching)
        other_plugin_messages.push_back({message, wparam});
    // SetWindowLongA may return a handle instead of a plain address, and only CallWindowProcA can
    // call both.
    return CallWindowProcA(behind_other_plugin, window, message, wparam, lparam);
}

HWND make_window(const char* class_name, const char* title, WNDPROC procedure) {
    WNDCLASSA window = {};
    window.lpfnWndProc = procedure;
    window.hInstance = GetModuleHandleA(nullptr);
    window.lpszClassName = class_name;
    RegisterClassA(&window);
    return CreateWindowExA(0, class_name, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                           nullptr, nullptr, window.hInstance, nullptr);
}

// Brings window to the front and waits until Wine says it is there.
bool bring_to_front(HWND window) {
    // The unsigned difference of two tick counts stays right when the counter wraps: from
    // 0xFFFFFF00 to 0x100 is 0x200, 512 ms.
    const DWORD start = GetTickCount();
    do {
        SetForegroundWindow(window);
        dispatch_messages();
        if (GetForegroundWindow() == window)
            return true;
        Sleep(1);
    } while (GetTickCount() - start < foreground_wait_ms);
    return false;
}

// A copy of the program started by OtherProgramInFront: its window in front
// until the test lets it go, before main.
const bool in_front_for_another_process = [] {
    char events[64];
    // In an ordinary run the variable is not set and main follows as usual. With it set, this
    // initializer ends in ExitProcess, so the copy never reaches main and runs no tests.
    if (GetEnvironmentVariableA(other_program_variable, events, sizeof events) == 0)
        return false;
    char* rest = nullptr;
    // The variable holds two handle values in decimal. From "84 88" the first strtoul reads 84 and
    // stops at the space, and the second skips the space and reads 88. Inherited handles keep
    // their values, so the numbers are valid in this process.
    const auto ready = reinterpret_cast<HANDLE>(std::strtoul(events, &rest, 10));
    const auto done = reinterpret_cast<HANDLE>(std::strtoul(rest, nullptr, 10));
    const HWND window = make_window(other_window_class, "another program", DefWindowProcA);
    if (window != nullptr && bring_to_front(window))
        SetEvent(ready);
    // With one handle, WAIT_OBJECT_0 + 1 means that messages are waiting. The done event ends the
    // loop, and so does a minute without messages, so the copy does not stay behind if the test
    // dies.
    while (MsgWaitForMultipleObjects(1, &done, FALSE, 60000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        dispatch_messages();
    ExitProcess(0);
}();

std::string thread_desktop_name() {
    char name[256] = "";
    GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name, sizeof name,
                              nullptr);
    return name;
}

} // namespace

HWND game_window() {
    // The window is made on first use and shared by later calls.
    if (the_game_window == nullptr) {
        the_game_window = make_window(window_class, "GTA3", game_procedure);
        if (the_game_window == nullptr) {
            std::fprintf(stderr, "stand-in: no window (is Wine's Graphics driver set to null?)\n");
            std::abort();
        }
    }
    return the_game_window;
}

WNDPROC game_window_procedure() {
    return game_procedure;
}

// Empties the queue of the calling thread, for all its windows, and returns without waiting for
// more.
void dispatch_messages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

// game_window() makes the window if there is none yet, so the procedure always goes in front of
// game_procedure's window.
void install_other_plugin_window_procedure() {
    behind_other_plugin = reinterpret_cast<WNDPROC>(SetWindowLongA(
        game_window(), GWL_WNDPROC, reinterpret_cast<LONG>(&other_plugin_procedure)));
}

WNDPROC other_plugin_window_procedure() {
    return other_plugin_procedure;
}

void watch_window_messages() {
    watching = true;
    game_messages.clear();
    other_plugin_messages.clear();
}
// A reference to the live list: it grows as messages are dispatched and is emptied by the next
// watch_window_messages.
const std::vector<WindowMessage>& game_window_messages() {
    return game_messages;
}
const std::vector<WindowMessage>& other_plugin_window_messages() {
    return other_plugin_messages;
}

void bring_game_to_front() {
    if (!bring_to_front(game_window())) {
        std::fprintf(stderr, "stand-in: the game's window does not come to the front\n");
        std::abort();
    }
}

OtherProgramInFront::OtherProgramInFront() {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    // Both events are manual-reset and start unsignalled; once set, they stay set, however late
    // the other side waits.
    const HANDLE ready = CreateEventA(&inherited, TRUE, FALSE, nullptr);
    done_ = CreateEventA(&inherited, TRUE, FALSE, nullptr);
    const std::string events = std::to_string(reinterpret_cast<std::uintptr_t>(ready)) + " " +
                               std::to_string(reinterpret_cast<std::uintptr_t>(done_));
    SetEnvironmentVariableA(other_program_variable, events.c_str());
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string command = "\"" + std::string(program) + "\"";
    std::string desktop = thread_desktop_name();
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktop.data();
    PROCESS_INFORMATION started = {};
    const bool running = CreateProcessA(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &started) != 0;
    // The new process got its copy of the environment at its start. Removing the variable here
    // keeps programs started later from taking the same path.
    SetEnvironmentVariableA(other_program_variable, nullptr);
    if (running) {
        CloseHandle(started.hThread);
        process_ = started.hProcess;
        // Waiting on the process as well ends the wait at once if the copy exits early. Index 0 is
        // the ready event, so only that one counts as success.
        const HANDLE waits[2] = {ready, process_};
        running_ = WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
    }
    CloseHandle(ready);
    if (!running_) {
        std::fprintf(stderr, "stand-in: another program's window does not come to the front\n");
        std::abort();
    }
}

OtherProgramInFront::~OtherProgramInFront() {
    // The order matters: the copy must be told to stop and be gone, its window with it, before the
    // game's window is brought back to the front.
    SetEvent(done_);
    WaitForSingleObject(process_, 30000);
    CloseHandle(process_);
    CloseHandle(done_);
    bring_game_to_front();
}

} // namespace standin
