#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "catalogue/tag.h"
#include "host/host.h"
#include "settings/settings.h"

namespace {

// Longest shortcut target that is opened: the rest of the system's paths
// are no longer.
constexpr std::size_t shortcut_target_most = 259;

void count(CatalogueCounts& counts, const TagsFound& found) {
    counts.id3v1 += found.id3v1;
    counts.id3v2 += found.id3v2;
}

} // namespace

std::size_t ansi_to_utf16(const char* text, std::size_t count, std::uint16_t* out, std::size_t room) {
    if (count == 0)
        return 0;
    const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count),
                                          reinterpret_cast<wchar_t*>(out), static_cast<int>(room));
    return units > 0 ? static_cast<std::size_t>(units) : 0;
}

// A shortcut's own file holds no tag; the track is its target.
const char* track_file_path(const host::TrackRecord& track, const Settings& s,
                            char (&room)[track_path_room]) {
    if (track.shortcut_target != nullptr)
        return strnlen(track.shortcut_target, shortcut_target_most + 1) <= shortcut_target_most
                   ? track.shortcut_target
                   : nullptr;
    return compose_track_path(room, s, track.name) ? room : nullptr;
}

CatalogueCounts build_tag_catalogue() {
    CatalogueCounts counts = {};
    const host::TrackRecord* track = host::at<host::TrackRecord*>(host::track_list_head);
    // An empty list keeps the previous catalogue.
    if (track == nullptr)
        return counts;
    // The records of the earlier build are dropped (never freed) before the
    // first new one is made, so that a build cut short by lack of memory
    // never leaves an old tag in line with a new track.
    catalogue_head.next = nullptr;
    TagRecord* tail = &catalogue_head;
    for (; track != nullptr; track = track->next) {
        auto* record = static_cast<TagRecord*>(std::malloc(sizeof(TagRecord)));
        // Out of memory: the tracks without a record show their file names.
        if (record == nullptr) {
            counts.out_of_memory = true;
            return counts;
        }
        ++counts.tracks;
        record->has_tag = false;
        record->unicode = false;
        record->level_read = false;
        record->year[0] = 0;
        record->track = 0;
        record->next = nullptr;
        char room[track_path_room];
        const char* path = track_file_path(*track, settings, room);
        const TagsFound found = path != nullptr
                                    ? read_track_tags(path, settings.id3v2, ansi_to_utf16, *record)
                                    : TagsFound{};
        if (track->shortcut_target != nullptr) {
            ++counts.shortcuts;
            counts.unreadable_targets += !found.opened;
        } else {
            counts.unopened += !found.opened;
        }
        count(counts, found);
        tail->next = record;
        tail = record;
    }
    return counts;
}
