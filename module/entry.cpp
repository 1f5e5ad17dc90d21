#include <windows.h>

#include "module/start_up.h"
#include "playback/now_playing.h"

// The loader's notices. The load never fails on the module's account: a
// plugin that refuses to load is dropped without a word to the player. The
// module is pinned, so that it goes only with the game: a stream overlay
// then shows no title of a game that is gone.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        start_up();
    } else if (reason == DLL_PROCESS_DETACH) {
        clear_now_playing();
    }
    return TRUE;
}
