#include "playback/window_keys.h"

#include <windows.h>

#include "host/host.h"
#include "log/log.h"

namespace {

HWND taken_window = nullptr;
WNDPROC previous_procedure = nullptr;
KeyMessages keys;

// Only records: the frame acts on what it finds. Every message goes on, so
// that the game and any other plugin's procedure behind the module get it.
LRESULT CALLBACK game_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    note_key_message(keys, message, wparam, static_cast<std::uintptr_t>(lparam));
    return CallWindowProcA(previous_procedure, window, message, wparam, lparam);
}

LONG procedure_value(WNDPROC procedure) {
    return static_cast<LONG>(reinterpret_cast<std::uintptr_t>(procedure));
}

} // namespace

bool take_over_game_window() {
    const HWND window = host::at<HWND>(host::game_window);
    DWORD process = 0;
    const DWORD thread = window != nullptr ? GetWindowThreadProcessId(window, &process) : 0;
    if (thread == 0 || process != GetCurrentProcessId()) {
        log_line("Keys: the game's window (0x%08X) is no window of the game: the keys are "
                 "queried instead.",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)));
        return false;
    }
    // The game's window, its message loop and its frames share one thread:
    // another thread's window is told nothing of what the frames act on.
    if (thread != GetCurrentThreadId()) {
        log_line("Keys: the game's window (0x%08X) belongs to another thread than the game's "
                 "frames: the keys are queried instead.",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)));
        return false;
    }
    const LONG previous =
        SetWindowLongA(window, GWL_WNDPROC, procedure_value(&game_window_procedure));
    if (previous == 0) {
        log_line("Keys: the game's window procedure cannot be taken over: the keys are queried "
                 "instead.");
        return false;
    }
    previous_procedure = reinterpret_cast<WNDPROC>(static_cast<std::uintptr_t>(previous));
    taken_window = window;
    // From now on its messages say when it gains or loses the keyboard.
    keys.has_keyboard = GetForegroundWindow() == window;
    return true;
}

KeyMessages& window_keys() {
    return keys;
}

void give_back_game_window() {
    if (taken_window != nullptr &&
        GetWindowLongA(taken_window, GWL_WNDPROC) == procedure_value(&game_window_procedure))
        SetWindowLongA(taken_window, GWL_WNDPROC, procedure_value(previous_procedure));
}
