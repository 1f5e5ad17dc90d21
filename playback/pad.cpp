#include "playback/pad.h"

#include <windows.h>

#include <xinput.h>

#include "playback/presses.h"

namespace {

using GetState = DWORD(WINAPI*)(DWORD user, XINPUT_STATE* state);

// Newest first: Windows 8 and later, then the DirectX runtimes of Windows 7.
const char* const xinput_libraries[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"};
constexpr DWORD controller_slots = 4;
// XInputGetState on an empty slot is slow, so the slots are looked at again
// no more often than this while no controller is connected.
constexpr DWORD slot_scan_interval_ms = 2000;
constexpr DWORD no_controller = 0xFFFFFFFF;

bool load_tried = false;
GetState get_state = nullptr;
DWORD controller = no_controller;
bool scanned = false;
DWORD last_scan_ms = 0;

// Never inside the loader's attach notice: only from a frame.
void load_xinput() {
    load_tried = true;
    for (const char* name : xinput_libraries) {
        const HMODULE library = LoadLibraryA(name);
        if (library == nullptr)
            continue;
        get_state = reinterpret_cast<GetState>(
            reinterpret_cast<void*>(GetProcAddress(library, "XInputGetState")));
        if (get_state != nullptr)
            return;
        FreeLibrary(library);
    }
}

std::uint32_t buttons_of(const XINPUT_STATE& state) {
    return pad_buttons(state.Gamepad.wButtons, state.Gamepad.bLeftTrigger, state.Gamepad.bRightTrigger);
}

} // namespace

PadLook look_at_pad(std::uint32_t& buttons) {
    if (!load_tried)
        load_xinput();
    if (get_state == nullptr)
        return PadLook::none;
    XINPUT_STATE state;
    const DWORD now = GetTickCount();
    if (controller != no_controller) {
        if (get_state(controller, &state) == ERROR_SUCCESS) {
            buttons = buttons_of(state);
            return PadLook::again;
        }
        // Unplugged: the slots wait like empty ones.
        controller = no_controller;
        scanned = true;
        last_scan_ms = now;
        return PadLook::none;
    }
    if (scanned && now - last_scan_ms < slot_scan_interval_ms)
        return PadLook::none;
    scanned = true;
    last_scan_ms = now;
    for (DWORD slot = 0; slot < controller_slots; ++slot) {
        if (get_state(slot, &state) == ERROR_SUCCESS) {
            controller = slot;
            buttons = buttons_of(state);
            return PadLook::first;
        }
    }
    return PadLook::none;
}
