// A stand-in for XInput: four controller slots that the test program fills,
// and a count of the calls the module makes. Built as xinput1_4.dll beside
// the test programs; Wine loads it in place of its own with
// WINEDLLOVERRIDES=xinput1_4=n.
#include <windows.h>

#include <xinput.h>

namespace {

constexpr DWORD slots = 4;

struct Slot {
    bool connected;
    XINPUT_STATE state;
};
Slot pads[slots];
LONG get_state_calls = 0;

} // namespace

extern "C" {

__declspec(dllexport) DWORD WINAPI XInputGetState(DWORD user, XINPUT_STATE* state) {
    InterlockedIncrement(&get_state_calls);
    if (user >= slots || state == nullptr)
        return ERROR_BAD_ARGUMENTS;
    if (!pads[user].connected)
        return ERROR_DEVICE_NOT_CONNECTED;
    *state = pads[user].state;
    return ERROR_SUCCESS;
}

__declspec(dllexport) void standin_pad_connect(DWORD user, BOOL connected) {
    pads[user].connected = connected != FALSE;
    pads[user].state = {};
}

__declspec(dllexport) void standin_pad_set(DWORD user, WORD buttons, BYTE left_trigger,
                                           BYTE right_trigger) {
    XINPUT_GAMEPAD& pad = pads[user].state.Gamepad;
    pad.wButtons = buttons;
    pad.bLeftTrigger = left_trigger;
    pad.bRightTrigger = right_trigger;
    ++pads[user].state.dwPacketNumber;
}

__declspec(dllexport) LONG standin_pad_calls() {
    return get_state_calls;
}

} // extern "C"
