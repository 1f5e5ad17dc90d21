#include "playback/hot_keys.h"

#include <windows.h>

#include <cstdint>

#include "module/host.h"
#include "playback/advance.h"
#include "settings/settings.h"

namespace {

using StreamQuery = int(__stdcall*)(std::uint32_t handle, std::int32_t* length,
                                    std::int32_t* other);
using StreamSetPosition = int(__stdcall*)(std::uint32_t handle, std::int32_t position);

// Stream units left to play after a skip.
constexpr std::uint32_t skip_margin = 100;

// Only the pressed-since-the-last-query bit counts, so a held key acts once.
bool was_pressed(int key) {
    return (GetAsyncKeyState(key) & 1) != 0;
}

} // namespace

void poll_hot_keys() {
    if (host::at<std::uint8_t>(host::player_active) == 0) {
        return;
    }
    if (was_pressed(VK_F5)) {
        skip_current_track();
        return;
    }
    if (was_pressed(VK_F4)) {
        pending_previous = -1;
        skip_current_track();
        return;
    }
    if (was_pressed(VK_F3)) {
        settings.shuffle = !settings.shuffle;
    }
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
