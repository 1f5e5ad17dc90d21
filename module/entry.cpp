#include <windows.h>

#include "module/start_up.h"
#include "playback/now_playing.h"
#include "playback/window_keys.h"

// The loader's notices. The load never fails on the module's account: a
// plugin that refuses to load is dropped without a word to the player. The
// module is pinned, so that it goes only with the game: the now-playing file
// is emptied then, and a stream overlay shows no title of a game that is
// gone. An unload (ending null) takes the module's code away, so the game's
// window gets its own procedure back; at the process's end the window goes
// with the process, and a thread already gone may hold the window system's
// locks.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID ending) {
    if (reason == DLL_PROCESS_ATTACH) {
        start_up();
    } else if (reason == DLL_PROCESS_DETACH) {
        clear_now_playing();
        if (ending == nullptr)
            give_back_game_window();
    }
    return TRUE;
}
