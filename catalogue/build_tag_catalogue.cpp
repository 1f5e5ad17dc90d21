#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "catalogue/tag.h"
#include "module/host.h"
#include "module/log.h"
#include "module/settings_file.h"
#include "settings/format.h"
#include "settings/settings.h"

namespace {

// Longest shortcut target that is opened: the rest of the system's paths
// are no longer.
constexpr std::size_t shortcut_target_most = 259;

// What one list build found, for the log.
struct BuildCounts {
    unsigned tracks;
    unsigned id3v1;
    unsigned id3v2;
    unsigned shortcuts;
    unsigned unreadable_targets;
    unsigned unopened;
};

void count(BuildCounts& counts, const TagsFound& found) {
    counts.id3v1 += found.id3v1;
    counts.id3v2 += found.id3v2;
}

void log_no_tracks() {
    if (!log_is_on())
        return;
    const char* folder_text = &host::at<const char>(host::folder_text);
    char folder[host::folder_text_size];
    const std::size_t length = strnlen(folder_text, sizeof folder - 1);
    std::memcpy(folder, folder_text, length);
    folder[length] = '\0';
    const ShownFolder shown = shown_folder(folder);
    log_line("The MP3 player has no tracks: none found in %s%s", shown.text.text,
             shown.exists ? "" : " (the folder does not exist)");
}

void log_counts(const BuildCounts& c, bool id3v2) {
    if (!log_is_on())
        return;
    char id3v2_part[40] = "not read (id3v2 is off)";
    if (id3v2)
        format_text(id3v2_part, sizeof id3v2_part, "%u", c.id3v2);
    log_line("MP3 list: %u track%s; ID3v1 tags: %u; ID3v2 tags: %s; shortcuts: %u (%u to a file "
             "that cannot be read); files that cannot be opened: %u",
             c.tracks, c.tracks == 1 ? "" : "s", c.id3v1, id3v2_part, c.shortcuts,
             c.unreadable_targets, c.unopened);
}

} // namespace

std::size_t ansi_to_utf16(const char* text, std::size_t count, std::uint16_t* out, std::size_t room) {
    if (count == 0)
        return 0;
    const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count),
                                          reinterpret_cast<wchar_t*>(out), static_cast<int>(room));
    return units > 0 ? static_cast<std::size_t>(units) : 0;
}

void build_tag_catalogue() {
    const host::TrackRecord* track = host::at<host::TrackRecord*>(host::track_list_head);
    // An empty list keeps the previous catalogue.
    if (track == nullptr) {
        log_no_tracks();
        return;
    }
    BuildCounts counts = {};
    // The records of the earlier build are dropped (never freed) before the
    // first new one is made, so that a build cut short by lack of memory
    // never leaves an old tag in line with a new track.
    catalogue_head.next = nullptr;
    TagRecord* tail = &catalogue_head;
    for (; track != nullptr; track = track->next) {
        auto* record = static_cast<TagRecord*>(std::malloc(sizeof(TagRecord)));
        // Out of memory: the tracks without a record show their file names.
        if (record == nullptr) {
            log_line("Out of memory after %u tracks: the others show their file names",
                     counts.tracks);
            return;
        }
        ++counts.tracks;
        record->has_tag = false;
        record->unicode = false;
        record->year[0] = 0;
        record->track = 0;
        record->next = nullptr;
        // A shortcut's own file holds no tag; the track is its target.
        const char* target = track->shortcut_target;
        TagsFound found = {};
        if (target != nullptr) {
            ++counts.shortcuts;
            if (strnlen(target, shortcut_target_most + 1) <= shortcut_target_most) {
                found = read_track_tags(target, settings.id3v2, ansi_to_utf16, *record);
            }
            counts.unreadable_targets += !found.opened;
        } else {
            char path[track_path_room];
            if (compose_track_path(path, settings, track->name)) {
                found = read_track_tags(path, settings.id3v2, ansi_to_utf16, *record);
            }
            counts.unopened += !found.opened;
        }
        count(counts, found);
        tail->next = record;
        tail = record;
    }
    log_counts(counts, settings.id3v2);
}
