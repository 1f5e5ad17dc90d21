#include <windows.h>

#include "module/start_up.h"
#include "playback/now_playing.h"
#include "playback/window_keys.h"
#include "writer/file_writer.h"

// The loader's notices. The load never fails on the module's account: a
// plugin that refuses to load is dropped without a word to the player. The
// module is pinned, so that it goes only with the game: the files for a
// stream overlay are put in their "nothing playing" states then, and it
// shows no title of a game that is gone (at the process's end the file
// writer's thread is gone already; at an unload it is stopped first). An unload (ending null) takes the module's code away, so the game's
// window gets its own procedure back; at the process's end the window goes
// with the process, and a thread already gone may hold the window system's
// locks.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID ending) {
    if (reason == DLL_PROCESS_ATTACH) {
        start_up();
    } else if (reason == DLL_PROCESS_DETACH) {
        end_writer(ending != nullptr);
        if (ending == nullptr)
            give_back_game_window();
    }
    return TRUE;
}
