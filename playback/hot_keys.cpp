#include "playback/hot_keys.h"

#include <windows.h>

#include <cstdint>

#include "host/host.h"
#include "library/tracks.h"
#include "playback/advance.h"
#include "playback/pad.h"
#include "playback/presses.h"
#include "playback/shuffle_order.h"
#include "playback/window_keys.h"
#include "settings/settings.h"

namespace {

using StreamQuery = int(__stdcall*)(std::uint32_t handle, std::int32_t* length,
                                    std::int32_t* other);
using StreamSetPosition = int(__stdcall*)(std::uint32_t handle, std::int32_t position);

// Stream units left to play after a skip.
constexpr std::uint32_t skip_margin = 100;

// Where the keys come from: the game's window messages once its procedure is
// taken over at the first frame, else queries of each key.
enum class KeySource : std::uint8_t { not_chosen, window_messages, queries };
KeySource key_source = KeySource::not_chosen;

// The queried virtual keys that were down at the last look.
KeyBits keys_down;

// The next frame that may act only looks first: at start-up, and after the
// player was away, the game in the background or its frames stopped, so
// that what was pressed meanwhile never acts.
bool looking_only = true;
DWORD last_frame_ms = 0;

// Actions pressed but not yet taken, one a frame: the keys' in the low bits,
// the pad's above them, so that the keys come first.
std::uint16_t pending_actions = 0;
static_assert(2 * action_count <= 16, "a bit for each action of the keys and of the pad");

// The reload key acted: the settings are read again in this frame.
bool reload_asked = false;
constexpr unsigned pad_action_shift = action_count;

std::uint32_t pad_down = 0;

bool is_queried(std::uint8_t code) {
    return key_source != KeySource::window_messages || !comes_in_key_messages(code);
}

bool is_down_now(int key) {
    return (GetAsyncKeyState(key) & key_down_bit) != 0;
}

std::uint8_t queried_modifiers() {
    return static_cast<std::uint8_t>((is_down_now(VK_CONTROL) ? key_modifier_ctrl : 0) |
                                     (is_down_now(VK_SHIFT) ? key_modifier_shift : 0) |
                                     (is_down_now(VK_MENU) ? key_modifier_alt : 0));
}

// The last foreground window found to be the game's, so that most frames
// learn it with one call.
HWND game_window = nullptr;
// Asked once: a frame with another program in front then makes two calls.
DWORD game_process = 0;

bool game_in_foreground() {
    const HWND window = GetForegroundWindow();
    if (window == nullptr)
        return false;
    if (window == game_window)
        return true;
    if (game_process == 0)
        game_process = GetCurrentProcessId();
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != game_process)
        return false;
    game_window = window;
    return true;
}

// Whether the game's window has the keyboard: from its messages, or else
// from the foreground window.
bool game_has_keyboard() {
    if (key_source == KeySource::window_messages)
        return window_keys().has_keyboard;
    return game_in_foreground();
}

// One query a queried key code, whichever actions share it; the modifiers
// only in a frame with a press.
void look_at_keys(bool acting) {
    const KeyBindings bindings = {settings.key_next, settings.key_previous, settings.key_shuffle,
                                  settings.key_title, settings.key_reload};
    std::uint8_t codes[action_count];
    const std::size_t count = key_codes_in_use(bindings, codes);
    std::uint8_t pressed[action_count];
    std::size_t presses = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bool press;
        if (is_queried(codes[i])) {
            const auto state = static_cast<std::uint16_t>(GetAsyncKeyState(codes[i]));
            press = is_key_press(has_key(keys_down, codes[i]), state);
            set_key(keys_down, codes[i], (state & key_down_bit) != 0);
        } else {
            press = was_pressed(window_keys(), codes[i]);
        }
        if (press && acting)
            pressed[presses++] = codes[i];
    }
    if (presses == 0)
        return;
    const std::uint8_t held = key_source == KeySource::window_messages
                                  ? held_modifiers(window_keys())
                                  : queried_modifiers();
    for (std::size_t i = 0; i < presses; ++i) {
        const std::uint8_t action = chosen_key_action(bindings, pressed[i], held);
        if (action != no_action)
            pending_actions |= static_cast<std::uint16_t>(1u << action);
    }
}

void look_at_pad_buttons(bool acting) {
    const PadBindings bindings = {settings.pad_next, settings.pad_previous, settings.pad_shuffle,
                                  settings.pad_title};
    if ((bindings[0] | bindings[1] | bindings[2] | bindings[3]) == 0)
        return;
    std::uint32_t buttons = 0;
    const PadLook look = look_at_pad(buttons);
    if (look == PadLook::none) {
        pad_down = 0;
        return;
    }
    if (look == PadLook::again && acting) {
        const std::uint8_t action = completed_pad_action(bindings, pad_down, buttons);
        if (action != no_action)
            pending_actions |= static_cast<std::uint16_t>(1u << (action + pad_action_shift));
    }
    pad_down = buttons;
}

void take_action(unsigned action) {
    switch (action) {
    case action_next:
        skip_current_track();
        break;
    case action_previous:
        if (settings.shuffle && settings.shuffle_order)
            step_back_in_shuffle_order();
        else
            pending_previous = -1;
        skip_current_track();
        break;
    case action_shuffle:
        settings.shuffle = !settings.shuffle;
        if (settings.shuffle && settings.shuffle_order)
            restart_shuffle_round(track_count(),
                                  host::at<std::uint32_t>(host::current_track_index));
        if (settings.show_shuffle)
            show_shuffle_notice(settings.shuffle);
        break;
    case action_title:
        show_current_title();
        break;
    case action_reload:
        reload_asked = true;
        break;
    }
}

void take_first_pending_action() {
    for (unsigned bit = 0; bit < 2 * action_count; ++bit) {
        if ((pending_actions >> bit & 1) != 0) {
            pending_actions = static_cast<std::uint16_t>(pending_actions & ~(1u << bit));
            take_action(bit % action_count);
            return;
        }
    }
}

} // namespace

void poll_hot_keys() {
    if (key_source == KeySource::not_chosen)
        key_source = take_over_game_window() ? KeySource::window_messages : KeySource::queries;
    const bool from_messages = key_source == KeySource::window_messages;
    const DWORD now = GetTickCount();
    const bool after_gap = is_frame_gap(last_frame_ms, now);
    last_frame_ms = now;
    if (host::at<std::uint8_t>(host::player_active) == 0 || !game_has_keyboard()) {
        looking_only = true;
        pending_actions = 0;
    } else {
        if (after_gap || (from_messages && window_keys().left)) {
            looking_only = true;
            pending_actions = 0;
        }
        const bool acting = !looking_only;
        looking_only = false;
        look_at_keys(acting);
        look_at_pad_buttons(acting);
        take_first_pending_action();
    }
    if (from_messages)
        start_next_look(window_keys());
}

bool take_reload_request() {
    const bool asked = reload_asked;
    reload_asked = false;
    return asked;
}

void skip_current_track() {
    const std::uint32_t handle = host::at<std::uint32_t>(host::stream_handle);
    std::int32_t length = 0;
    std::int32_t other = 0;
    host::at<StreamQuery>(host::stream_query_slot)(handle, &length, &other);
    // A stream shorter than the margin gets a position below zero, which
    // the host takes as past the end.
    const auto position =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(length) - skip_margin);
    host::at<StreamSetPosition>(host::stream_position_slot)(handle, position);
}
