#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "catalogue/folder_walk.h"
#include "catalogue/tag.h"
#include "host/host.h"
#include "settings/settings.h"
#include "text/utf.h"

namespace {

// Longest shortcut target that is opened: the rest of the system's paths
// are no longer.
constexpr std::size_t shortcut_target_most = 259;

void count(CatalogueCounts& counts, const TagsFound& found) {
    counts.id3v1 += found.id3v1;
    counts.id3v2 += found.id3v2;
}

// Room for a file's own name: no path the game is given is longer.
constexpr std::size_t own_name_room = walk_path_most + 1;
static_assert(own_name_room < (1u << 12), "a record's file_name_length holds the longest own name");

// The name a handed entry's file shows, where the game's name for it is
// another: its long name when the game was given its short name, else, below
// the MP3 folder, what follows the last backslash. That is found in UTF-16:
// in a double-byte code page a byte 0x5C can be half of a letter. Returns
// its length, 0 for none.
std::size_t own_file_name(const HandedEntry& entry, std::uint16_t (&out)[own_name_room]) {
    if (entry.long_name != nullptr) {
        const std::size_t length = utf16_cut(entry.long_name, entry.long_length, own_name_room);
        std::memcpy(out, entry.long_name, length * sizeof *out);
        return length;
    }
    if (std::memchr(entry.name, '\\', entry.name_length) == nullptr)
        return 0;
    const std::size_t count = ansi_to_utf16(entry.name, entry.name_length, out, own_name_room);
    std::size_t start = count;
    while (start > 0 && out[start - 1] != '\\')
        --start;
    if (start == 0)
        return 0;
    std::memmove(out, out + start, (count - start) * sizeof *out);
    return count - start;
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

CatalogueCounts build_tag_catalogue(const HandedList* handed, WalkFindings* findings) {
    CatalogueCounts counts = {};
    HandedCursor cursor = {};
    if (handed != nullptr)
        cursor = handed_cursor(*handed);
    const host::TrackRecord* track = host::at<host::TrackRecord*>(host::track_list_head);
    // An empty list keeps the previous catalogue. The records of an earlier
    // build are dropped (never freed) before the first new one is made, so
    // that a build cut short by lack of memory never leaves an old tag in
    // line with a new track.
    TagRecord* tail = &catalogue_head;
    if (track != nullptr)
        catalogue_head.next = nullptr;
    for (; track != nullptr; track = track->next) {
        // Every record is matched, those past a lack of memory too, so that
        // the entries left over are those that became no track.
        HandedEntry entry = {};
        const bool matched = handed != nullptr &&
                             match_record(cursor, track->name, *findings, ansi_to_utf16, entry);
        // Out of memory: the tracks without a record show their file names.
        if (counts.out_of_memory)
            continue;
        std::uint16_t own_name[own_name_room];
        const std::size_t own_length =
            matched && track->shortcut_target == nullptr ? own_file_name(entry, own_name) : 0;
        auto* record = static_cast<TagRecord*>(
            std::malloc(sizeof(TagRecord) + own_length * sizeof(std::uint16_t)));
        if (record == nullptr) {
            counts.out_of_memory = true;
            continue;
        }
        ++counts.tracks;
        record->has_tag = false;
        record->unicode = false;
        record->level_read = false;
        record->year[0] = 0;
        record->track = 0;
        record->file_name_length = static_cast<std::uint16_t>(own_length);
        std::memcpy(record + 1, own_name, own_length * sizeof(std::uint16_t));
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
    if (handed != nullptr)
        match_rest(cursor, *findings, ansi_to_utf16);
    return counts;
}
