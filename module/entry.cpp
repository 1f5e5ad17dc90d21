#include <windows.h>

#include "module/start_up.h"

// The loader's notices. The load never fails on the module's account: a
// plugin that refuses to load is dropped without a word to the player.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        start_up();
    }
    return TRUE;
}
