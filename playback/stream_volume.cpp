#include "playback/stream_volume.h"

#include "host/host.h"
#include "library/tracks.h"
#include "playback/advance.h"
#include "settings/settings.h"

namespace {

std::int32_t offset_db = 0;
bool offset_changed = false;

} // namespace

std::int32_t levelled_stream_volume(std::uint32_t stream, std::int32_t volume) {
    if (host::at<std::uint8_t>(host::player_active) == 0 ||
        stream != host::at<std::uint32_t>(host::stream_handle))
        return volume;
    const std::uint32_t index = host::at<std::uint32_t>(host::current_track_index);
    // Without levelling no file is read: the offset alone.
    if (settings.replay_gain == ReplayGainMode::off)
        return index < track_count() ? offset_volume(volume, 0, offset_db) : volume;
    const TrackLevel* level = track_level_at(index);
    return level != nullptr ? offset_volume(volume, level->applied, offset_db) : volume;
}

std::int32_t station_volume_db() {
    return offset_db;
}

void set_station_volume_db(std::int32_t db) {
    offset_db = settled_volume_db(db);
}

bool take_station_volume_change() {
    const bool changed = offset_changed;
    offset_changed = false;
    return changed;
}

void step_station_volume(bool up) {
    const std::int32_t stepped = stepped_volume_db(offset_db, up);
    offset_changed = offset_changed || stepped != offset_db;
    offset_db = stepped;
    char text[volume_text_room];
    write_volume_text(offset_db, text);
    show_notice(text);
}
