#include "playback/stream_volume.h"

#include "catalogue/replay_gain.h"
#include "catalogue/tag.h"
#include "host/host.h"
#include "playback/advance.h"
#include "playback/track_at.h"
#include "settings/settings.h"

static_assert(gain_limit + preamp_limit <= INT16_MAX && -gain_limit - preamp_limit >= INT16_MIN,
              "a track's gain and the preamp are kept in its record's 16 bits");

namespace {

// The track asked for last, so that the host's calls for the track that
// plays find its level without a walk down the list.
constexpr std::uint32_t no_track = 0xFFFFFFFF;
std::uint32_t known_index = no_track;
TrackLevel known_level = {};

std::int32_t offset_db = 0;
bool offset_changed = false;

TrackLevel read_level(const host::TrackRecord& track) {
    char room[track_path_room];
    const char* path = track_file_path(track, settings, room);
    ReplayGains gains{};
    // A file that cannot be read has no gain: the preamp alone.
    if (path != nullptr)
        read_track_gains(path, gains);
    return track_level(gains, settings.replay_gain, settings.replay_gain_preamp);
}

} // namespace

const TrackLevel* track_level_at(std::uint32_t index) {
    if (index == known_index)
        return &known_level;
    if (index >= host::at<std::uint32_t>(host::track_count))
        return nullptr;
    TagRecord* record;
    const host::TrackRecord* track = track_at(index, record);
    if (track == nullptr)
        return nullptr;
    if (record != nullptr && record->level_read) {
        known_level = applied_level(record->level_applied, record->level_own_gain);
    } else {
        known_level = read_level(*track);
        // A track past a catalogue cut short by lack of memory has no record:
        // it is read again only when it is asked for again after another.
        if (record != nullptr) {
            record->level_applied = static_cast<std::int16_t>(known_level.applied);
            record->level_own_gain = known_level.own_gain;
            record->level_read = true;
        }
    }
    known_index = index;
    return &known_level;
}

std::int32_t levelled_stream_volume(std::uint32_t stream, std::int32_t volume) {
    if (host::at<std::uint8_t>(host::player_active) == 0 ||
        stream != host::at<std::uint32_t>(host::stream_handle))
        return volume;
    const std::uint32_t index = host::at<std::uint32_t>(host::current_track_index);
    // Without levelling no file is read: the offset alone.
    if (settings.replay_gain == ReplayGainMode::off)
        return index < host::at<std::uint32_t>(host::track_count)
                   ? offset_volume(volume, 0, offset_db)
                   : volume;
    const TrackLevel* level = track_level_at(index);
    return level != nullptr ? offset_volume(volume, level->applied, offset_db) : volume;
}

void forget_track_levels() {
    known_index = no_track;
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
