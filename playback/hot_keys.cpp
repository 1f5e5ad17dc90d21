#include "playback/hot_keys.h"

#include <windows.h>

#include <cstdint>

#include "module/host.h"
#include "playback/advance.h"
#include "playback/shuffle_order.h"
#include "settings/settings.h"

namespace {

using StreamQuery = int(__stdcall*)(std::uint32_t handle, std::int32_t* length,
                                    std::int32_t* other);
using StreamSetPosition = int(__stdcall*)(std::uint32_t handle, std::int32_t position);

// Stream units left to play after a skip.
constexpr std::uint32_t skip_margin = 100;

bool is_down(int key) {
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

// Only the pressed-since-the-last-query bit of the key counts, so a held key
// acts once; its modifiers must be down at that moment. A key switched off is
// not queried, and modifiers only once the key was pressed.
bool was_pressed(const KeyBinding& binding) {
    if (binding.key == 0 || (GetAsyncKeyState(binding.key) & 1) == 0)
        return false;
    return ((binding.modifiers & key_modifier_ctrl) == 0 || is_down(VK_CONTROL)) &&
           ((binding.modifiers & key_modifier_shift) == 0 || is_down(VK_SHIFT)) &&
           ((binding.modifiers & key_modifier_alt) == 0 || is_down(VK_MENU));
}

} // namespace

void poll_hot_keys() {
    if (host::at<std::uint8_t>(host::player_active) == 0)
        return;
    if (was_pressed(settings.key_next)) {
        skip_current_track();
        return;
    }
    if (was_pressed(settings.key_previous)) {
        if (settings.shuffle && settings.shuffle_order)
            step_back_in_shuffle_order();
        else
            pending_previous = -1;
        skip_current_track();
        return;
    }
    if (was_pressed(settings.key_shuffle)) {
        settings.shuffle = !settings.shuffle;
        if (settings.shuffle && settings.shuffle_order)
            restart_shuffle_round(host::at<std::uint32_t>(host::track_count),
                                  host::at<std::uint32_t>(host::current_track_index));
        return;
    }
    if (was_pressed(settings.key_title))
        show_current_title();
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
