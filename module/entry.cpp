#include <windows.h>

#include "module/start_up.h"
#include "playback/window_keys.h"

// The loader's notices. The load never fails on the module's account: a
// plugin that refuses to load is dropped without a word to the player. An
// unload takes the module's code away, so the game's window gets its own
// procedure back; at the process's end (ending set) the window goes with
// the process, and a thread already gone may hold the window system's locks.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID ending) {
    if (reason == DLL_PROCESS_ATTACH) {
        start_up();
    } else if (reason == DLL_PROCESS_DETACH && ending == nullptr) {
        give_back_game_window();
    }
    return TRUE;
}
