#include <windows.h>

#include "catalogue/tag.h"
#include "module/host.h"
#include "module/patch.h"
#include "playback/advance.h"
#include "settings/settings.h"

namespace {

// Frames a new title stays on screen.
constexpr std::uint8_t title_showing_frames = 60;

void show_title(const char* text) {
    wchar_t wide[title_text_room] = {};
    const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, title_text_room);
    std::uint16_t title[title_units];
    fit_title(reinterpret_cast<const std::uint16_t*>(wide), units > 0 ? units - 1 : 0, title);
    patch_bytes(host::title_buffer, title, sizeof title);
}

} // namespace

void advance_track() {
    const std::uint32_t count = host::at<std::uint32_t>(host::track_count);
    // No tracks: nothing to choose from, and nothing to show.
    if (count == 0) {
        return;
    }
    std::uint32_t& current = host::at<std::uint32_t>(host::current_track_index);
    current = choose_track_index(count, current, settings.shuffle);

    host::TrackRecord* const first_track = host::at<host::TrackRecord*>(host::track_list_head);
    const host::TrackRecord* track = first_track;
    const TagRecord* record = catalogue_head.next;
    for (std::uint32_t i = 0; i < current && track != nullptr; ++i) {
        track = track->next;
        if (record != nullptr) {
            record = record->next;
        }
    }
    // The host's count or index disagrees with its list: start over at the
    // first track rather than walk past the end.
    if (track == nullptr) {
        current = 0;
        track = first_track;
        record = catalogue_head.next;
        if (track == nullptr) {
            return;
        }
    }

    char text[title_text_room];
    compose_title(text, record, track->name, sizeof track->name);
    show_title(text);
    if (!settings.show_always) {
        host::at<std::uint8_t>(host::display_countdown) = title_showing_frames;
    }
}
