#include "module/rescan.h"

#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "library/list_change.h"
#include "library/tracks.h"
#include "log/log.h"
#include "module/hooks.h"
#include "playback/advance.h"

namespace {

constexpr char rescanning_notice[] = "Rescanning the library...";

// A rescan asked for on the station, done in the next frame.
bool waiting = false;

// The names of the game's list before it is freed, copied into one block
// of the module's heap: the names, then their text.
struct OldNames {
    TrackName* names = nullptr;
    std::uint32_t count = 0;
};

// The names of the game's list as it is now, pointing into its records;
// null when the heap has no room for them.
TrackName* list_names(std::uint32_t& count) {
    count = track_count();
    auto* names = static_cast<TrackName*>(std::malloc(count * sizeof(TrackName) + 1));
    if (names != nullptr)
        count = track_names(names, count);
    return names;
}

// False when the heap has no room for them.
bool keep_names(OldNames& kept) {
    std::uint32_t count = 0;
    TrackName* names = list_names(count);
    if (names == nullptr)
        return false;
    std::size_t text_bytes = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        text_bytes += names[i].length;
    auto* block = static_cast<char*>(std::malloc(count * sizeof(TrackName) + text_bytes + 1));
    if (block != nullptr) {
        kept.names = reinterpret_cast<TrackName*>(block);
        kept.count = count;
        char* text = block + count * sizeof(TrackName);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::memcpy(text, names[i].text, names[i].length);
            kept.names[i] = {text, names[i].length};
            text += names[i].length;
        }
    }
    std::free(names);
    return block != nullptr;
}

// What the game's start-up does after its list build: each track's start
// in the virtual stream and the whole. The station's length is written only
// when there is one, since a tune-in divides by it.
void sum_the_list() {
    const std::uint32_t total = sum_track_starts();
    if (total != 0)
        host::at<std::uint32_t>(host::mp3_station_length) = total;
}

// The track that plays keeps playing, found by its path; any other index is
// kept within the new list.
void place_current_track(bool playing, TrackName playing_name, const TrackName* names,
                         std::uint32_t count) {
    std::uint32_t& current = host::at<std::uint32_t>(host::current_track_index);
    const std::uint32_t found =
        playing && names != nullptr ? find_track_name(names, count, playing_name) : no_track_found;
    if (found != no_track_found)
        current = found;
    else if (current >= count)
        current = count > 0 ? count - 1 : 0;
}

void rescan_library() {
    const bool playing = host::at<std::uint8_t>(host::player_active) != 0;
    OldNames before;
    const bool counted = keep_names(before);
    const std::uint32_t current = host::at<std::uint32_t>(host::current_track_index);
    const TrackName playing_name =
        counted && current < before.count ? before.names[current] : TrackName{nullptr, 0};

    log_line("Rescanning the library:");
    // The game's routine opens each file in the music stream's own slot and
    // leaves it empty: the stream that plays gets its handle back.
    const std::uint32_t stream = host::at<std::uint32_t>(host::stream_handle);
    free_game_list();
    build_list_again();
    host::at<std::uint32_t>(host::stream_handle) = stream;
    sum_the_list();

    std::uint32_t count = 0;
    TrackName* after = list_names(count);
    place_current_track(playing && playing_name.text != nullptr, playing_name, after, count);
    // Without room to compare the lists the notice gives the count alone.
    ListChange change = {0, 0};
    bool compared = false;
    if (counted && after != nullptr) {
        auto* order = static_cast<std::uint32_t*>(
            std::malloc((before.count + count) * sizeof(std::uint32_t) + 1));
        if (order != nullptr) {
            change = compare_track_lists(before.names, before.count, after, count, order);
            compared = true;
        }
        std::free(order);
    }
    std::free(after);
    std::free(before.names);

    char notice[80];
    library_notice(notice, sizeof notice, count, compared ? &change : nullptr);
    log_line("%s", notice);
    show_notice_before_title(notice);
}

} // namespace

void rescan_frame(bool pressed) {
    // A press while the rescan waits for its frame does nothing.
    if (waiting) {
        waiting = false;
        rescan_library();
        return;
    }
    if (!pressed)
        return;
    if (host::at<std::uint8_t>(host::player_active) == 0) {
        rescan_library();
        return;
    }
    show_notice_before_title(rescanning_notice);
    waiting = true;
}
