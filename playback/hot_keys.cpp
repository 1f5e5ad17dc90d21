#include "playback/hot_keys.h"

#include <windows.h>

#include <cstdint>

#include "host/host.h"
#include "library/tracks.h"
#include "playback/advance.h"
#include "playback/album_keys.h"
#include "playback/pad.h"
#include "playback/presses.h"
#include "playback/shuffle_order.h"
#include "playback/stream_files.h"
#include "playback/stream_volume.h"
#include "playback/window_keys.h"
#include "settings/settings.h"

namespace {

using StreamQuery = int(__stdcall*)(std::uint32_t handle, std::int32_t* length,
                                    std::int32_t* position);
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
std::uint32_t pending_actions = 0;
static_assert(2 * action_count <= 32, "a bit for each action of the keys and of the pad");

// The reload key acted: the settings are read again in this frame.
bool reload_asked = false;
// The rescan key acted.
bool rescan_asked = false;
// Whether the player was on the station at the last look: the keys looked
// at change with it.
bool was_on_station = false;
constexpr unsigned pad_action_shift = action_count;

std::uint32_t pad_down = 0;

bool is_queried(std::uint8_t code) {
    return key_source != KeySource::window_messages || !comes_in_key_messages(code);
}

// The queried modifiers that were down at the last look, as key_modifier_*
// bits.
std::uint8_t modifiers_down = 0;

// The modifiers among wanted that were down at some moment since the last
// look. Asked at every look, so that the last one's state is known and the
// pressed-since bit covers one frame. Each modifier is asked of its left and
// right keys: Wine sets that bit on those alone.
std::uint8_t queried_modifiers(std::uint8_t wanted) {
    static constexpr struct {
        int left_key; // the right key follows it
        std::uint8_t bit;
    } modifier_keys[] = {
        {VK_LCONTROL, key_modifier_ctrl},
        {VK_LSHIFT, key_modifier_shift},
        {VK_LMENU, key_modifier_alt},
    };
    std::uint8_t held = 0;
    std::uint8_t down = 0;
    for (const auto& modifier : modifier_keys) {
        if ((wanted & modifier.bit) == 0)
            continue;
        const auto state = static_cast<std::uint16_t>(GetAsyncKeyState(modifier.left_key) |
                                                      GetAsyncKeyState(modifier.left_key + 1));
        if (was_down_between_looks((modifiers_down & modifier.bit) != 0, state))
            held |= modifier.bit;
        if ((state & key_down_bit) != 0)
            down |= modifier.bit;
    }
    modifiers_down = down;
    return held;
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

// One query a queried key code, whichever actions share it. A press from
// the window's messages counts with the modifiers held as its key went down;
// a queried one with those down at some moment since the last look, which
// takes a query of each modifier a binding names at every look. Away from
// the station only the rescan key is looked at: the list can be built again
// from there, and from no list.
void look_at_keys(bool acting, bool on_station) {
    const KeyBinding none = {0, 0};
    const KeyBindings bindings = {
        on_station ? settings.key_next : none,
        on_station ? settings.key_previous : none,
        on_station ? settings.key_shuffle : none,
        on_station ? settings.key_title : none,
        on_station ? settings.key_reload : none,
        on_station ? settings.key_volume_up : none,
        on_station ? settings.key_volume_down : none,
        on_station ? settings.key_next_album : none,
        on_station ? settings.key_previous_album : none,
        settings.key_rescan};
    std::uint8_t codes[action_count];
    const std::size_t count = key_codes_in_use(bindings, codes);
    const std::uint8_t held_in_look = key_source == KeySource::window_messages
                                          ? window_keys().held_in_look
                                          : queried_modifiers(modifiers_in_use(bindings));
    for (std::size_t i = 0; i < count; ++i) {
        ModifierSets presses = 0;
        if (is_queried(codes[i])) {
            const auto state = static_cast<std::uint16_t>(GetAsyncKeyState(codes[i]));
            if (is_key_press(has_key(keys_down, codes[i]), state))
                presses = modifier_set(held_in_look);
            set_key(keys_down, codes[i], (state & key_down_bit) != 0);
        } else {
            presses = window_keys().presses[codes[i]];
        }
        if (acting)
            pending_actions |= pressed_key_actions(bindings, codes[i], presses);
    }
}

void look_at_pad_buttons(bool acting) {
    // The reload, volume and rescan keys have no pad chords.
    const PadBindings bindings = {settings.pad_next,
                                  settings.pad_previous,
                                  settings.pad_shuffle,
                                  settings.pad_title,
                                  0,
                                  0,
                                  0,
                                  settings.pad_next_album,
                                  settings.pad_previous_album,
                                  0};
    PadChord any = 0;
    for (PadChord chord : bindings)
        any |= chord;
    if (any == 0)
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
            pending_actions |= 1u << (action + pad_action_shift);
    }
    pad_down = buttons;
}

void take_action(unsigned action) {
    switch (action) {
    case action_next:
        pending_jump = no_jump;
        skip_current_track();
        break;
    case action_previous:
        pending_jump = no_jump;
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
        publish_stream_again();
        if (settings.show_shuffle)
            show_shuffle_notice(settings.shuffle);
        break;
    case action_title:
        show_current_title();
        break;
    case action_reload:
        reload_asked = true;
        break;
    case action_volume_up:
    case action_volume_down:
        step_station_volume(action == action_volume_up);
        break;
    case action_next_album:
        jump_to_next_album();
        break;
    case action_previous_album:
        jump_to_previous_album();
        break;
    case action_rescan:
        rescan_asked = true;
        break;
    }
}

void take_first_pending_action() {
    for (unsigned bit = 0; bit < 2 * action_count; ++bit) {
        if ((pending_actions >> bit & 1) != 0) {
            pending_actions &= ~(1u << bit);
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
    const bool on_station = host::at<std::uint8_t>(host::player_active) != 0;
    if ((!on_station && settings.key_rescan.key == 0) || !game_has_keyboard()) {
        looking_only = true;
        pending_actions = 0;
    } else {
        if (after_gap || (from_messages && window_keys().left) || on_station != was_on_station) {
            looking_only = true;
            pending_actions = 0;
        }
        was_on_station = on_station;
        const bool acting = !looking_only;
        looking_only = false;
        look_at_keys(acting, on_station);
        if (on_station)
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

std::int32_t playing_stream_position() {
    std::int32_t length = 0;
    std::int32_t position = 0;
    host::at<StreamQuery>(host::stream_query_slot)(host::at<std::uint32_t>(host::stream_handle),
                                                   &length, &position);
    return position;
}

bool take_rescan_request() {
    const bool asked = rescan_asked;
    rescan_asked = false;
    return asked;
}

void skip_current_track() {
    const std::uint32_t handle = host::at<std::uint32_t>(host::stream_handle);
    std::int32_t length = 0;
    std::int32_t played = 0;
    host::at<StreamQuery>(host::stream_query_slot)(handle, &length, &played);
    // A stream shorter than the margin gets a position below zero, which
    // the host takes as past the end.
    const auto position =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(length) - skip_margin);
    host::at<StreamSetPosition>(host::stream_position_slot)(handle, position);
}
