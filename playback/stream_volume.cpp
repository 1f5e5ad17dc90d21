/*
 * Scales a volume by the current track's factor, looked up on each call, so a track change needs
 * no notice and no state is kept.
 */
#include "playback/stream_volume.h"

#include "host/host.h"
#include "library/tracks.h"

std::int32_t levelled_stream_volume(std::uint32_t stream, std::int32_t volume) {
    if (host::at<std::uint8_t>(host::player_active) == 0 ||
        stream != host::at<std::uint32_t>(host::stream_handle))
        return volume;
    const TrackLevel* level = track_level_at(host::at<std::uint32_t>(host::current_track_index));
    return level != nullptr ? levelled_volume(volume, level->factor) : volume;
}
