// The game's music manager as far as the MP3 station goes: its record of
// length, position and tick, the pause-mode clock that tick follows, and the
// tune-in rule.
#include "standin/music_manager.h"

#include "host/host.h"
#include "standin/standin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace standin {
namespace {

bool on_station = false;
// While the station plays: where the virtual stream was at a clock value.
std::uint64_t live_position = 0;
std::uint32_t live_tick = 0;

std::uint32_t& station_length() {
    return host::at<std::uint32_t>(host::mp3_station_length);
}
std::uint32_t& station_position() {
    return host::at<std::uint32_t>(host::mp3_station_position);
}
std::uint32_t& station_tick() {
    return host::at<std::uint32_t>(host::mp3_station_tick);
}
std::uint32_t& clock() {
    return host::at<std::uint32_t>(host::pause_mode_clock);
}

// The record covering at, a position within the loop.
std::optional<StreamPoint> point_at(std::uint64_t at) {
    const std::vector<const host::TrackRecord*> records = host_records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const host::TrackRecord& record = *records[i];
        if (at >= record.stream_start_ms && at - record.stream_start_ms < record.length_ms)
            return StreamPoint{static_cast<std::uint32_t>(i),
                               static_cast<std::uint32_t>(at - record.stream_start_ms)};
    }
    return std::nullopt;
}

// What the game stores when it leaves the station: the position within the
// loop, at the clock's value now.
void store_live_position() {
    const std::uint32_t length = station_length();
    station_position() = static_cast<std::uint32_t>(length != 0 ? virtual_position() % length : 0);
    station_tick() = clock();
}

} // namespace

void reset_music_manager() {
    on_station = false;
    live_position = 0;
    live_tick = 0;
    // The game starts its radio at a point taken from the clock.
    station_position() = GetTickCount();
    station_tick() = clock();
}

void start_track_in_virtual_stream(std::uint32_t stream_start_ms) {
    live_position = stream_start_ms;
    live_tick = clock();
}

std::uint32_t sample_manager_total_ms() {
    std::uint64_t total = 0;
    for (const host::TrackRecord* record : host_records())
        total += record->length_ms;
    return static_cast<std::uint32_t>(total);
}

void start_music_manager() {
    station_length() = sample_manager_total_ms();
    const std::uint32_t length = station_length();
    station_position() = length != 0 ? GetTickCount() % length : 0;
    station_tick() = clock();
    on_station = false;
}

std::uint32_t pause_mode_clock() {
    return clock();
}

void set_virtual_position(std::uint64_t ms) {
    station_position() = static_cast<std::uint32_t>(ms);
    station_tick() = clock();
    if (on_station) {
        live_position = ms;
        live_tick = clock();
    }
}

std::uint64_t virtual_position() {
    if (on_station)
        return live_position + static_cast<std::uint32_t>(clock() - live_tick);
    return std::uint64_t{station_position()} +
           std::min<std::uint32_t>(clock() - station_tick(), tune_in_catch_up_most);
}

void pass_time(std::uint64_t ms) {
    clock() += static_cast<std::uint32_t>(ms);
}

std::optional<StreamPoint> stream_point() {
    const std::uint32_t length = station_length();
    if (host_records().empty() || length == 0)
        return std::nullopt;
    return point_at(virtual_position() % length);
}

std::optional<StreamPoint> tune_in() {
    if (host::at<std::uint32_t>(host::track_count) == 0 || host_records().empty())
        return std::nullopt;
    const std::uint32_t length = station_length();
    if (length == 0) {
        std::fprintf(stderr, "stand-in host: a tune-in divides by the MP3 station's length, 0\n");
        std::abort();
    }
    const std::uint64_t position = virtual_position();
    // Past the end of the list (a length the list no longer has), the
    // station starts from its beginning.
    const std::optional<StreamPoint> covered = point_at(position % length);
    const StreamPoint point = covered.value_or(StreamPoint{0, 0});
    host::at<std::uint32_t>(host::current_track_index) = point.index;
    host::at<std::uint8_t>(host::player_active) = 1;
    on_station = true;
    live_position = covered ? position : 0;
    live_tick = clock();
    return point;
}

void tune_away() {
    if (on_station)
        store_live_position();
    on_station = false;
    host::at<std::uint8_t>(host::player_active) = 0;
}

void store_station_position() {
    if (on_station)
        store_live_position();
}

} // namespace standin

