#include "library/tracks.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "catalogue/folder_walk.h"
#include "catalogue/replay_gain.h"
#include "host/host.h"
#include "library/library_cache.h"
#include "settings/settings.h"
#include "text/utf.h"

static_assert(gain_limit + preamp_limit <= INT16_MAX && -gain_limit - preamp_limit >= INT16_MIN,
              "a track's gain and the preamp are kept in its record's 16 bits");

namespace {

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

// The records of the last rebuild, host order; catalogue_head.next is
// track 0's.
TagRecord catalogue_head{};

void free_records() {
    TagRecord* record = catalogue_head.next;
    catalogue_head.next = nullptr;
    while (record != nullptr) {
        TagRecord* next = record->next;
        std::free(record);
        record = next;
    }
}

// The track asked for last, so that the host's calls for the track that
// plays find its level without a walk down the list.
constexpr std::uint32_t no_track = 0xFFFFFFFF;
std::uint32_t known_index = no_track;
TrackLevel known_level = {};

TrackLevel read_level(const host::TrackRecord& track) {
    char room[track_path_room];
    const char* path = track_file_path(track, settings, room);
    ReplayGains gains{};
    // A file that cannot be read has no gain: the preamp alone.
    if (path != nullptr)
        read_track_gains(path, gains);
    return track_level(gains, settings.replay_gain, settings.replay_gain_preamp);
}

// The host record at index and its tag record (null past a rebuild cut
// short); null when the host's list ends before index.
const host::TrackRecord* walk_to(std::uint32_t index, TagRecord*& record) {
    const host::TrackRecord* track = host::at<host::TrackRecord*>(host::track_list_head);
    record = catalogue_head.next;
    for (std::uint32_t i = 0; i < index && track != nullptr; ++i) {
        track = track->next;
        if (record != nullptr)
            record = record->next;
    }
    if (track == nullptr)
        record = nullptr;
    return track;
}

TextSpan<char> id3v1_field(const std::uint8_t* field) {
    const char* text = reinterpret_cast<const char*>(field);
    return {text, tag_field_length(text)};
}

} // namespace

CatalogueCounts rebuild_tracks(const HandedList* handed, WalkFindings* findings) {
    CatalogueCounts counts = {};
    HandedCursor cursor = {};
    if (handed != nullptr)
        cursor = handed_cursor(*handed);
    const host::TrackRecord* track = host::at<host::TrackRecord*>(host::track_list_head);
    // An empty list keeps the records of the last build, which nothing
    // reads while there is no track; any other build frees them before the
    // first new one is made, so that a build cut short by lack of memory
    // never leaves an old tag in line with a new track.
    known_index = no_track;
    if (track != nullptr)
        free_records();
    TagRecord* tail = &catalogue_head;
    for (; track != nullptr; track = track->next) {
        // Every record is matched, those past a lack of memory too, so that
        // the entries left over are those that became no track.
        HandedEntry entry = {};
        const bool matched =
            handed != nullptr && match_record(cursor, track->name, *findings, ansi_to_utf16, entry);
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
        const TagsFound found =
            library_cache_tags(matched ? &entry : nullptr, path, ansi_to_utf16, *record);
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

std::uint32_t track_count() {
    return host::at<std::uint32_t>(host::track_count);
}

std::uint32_t track_names(TrackName* names, std::uint32_t room) {
    std::uint32_t listed = 0;
    for (const host::TrackRecord* record = host::at<host::TrackRecord*>(host::track_list_head);
         record != nullptr && listed < room; record = record->next)
        names[listed++] = {record->name, strnlen(record->name, sizeof record->name)};
    return listed;
}

std::uint32_t sum_track_starts() {
    std::uint32_t total = 0;
    for (host::TrackRecord* record = host::at<host::TrackRecord*>(host::track_list_head);
         record != nullptr; record = record->next) {
        record->stream_start_ms = total;
        total += record->length_ms;
    }
    return total;
}

Track track_at(std::uint32_t index) {
    TagRecord* record;
    const host::TrackRecord* track = walk_to(index, record);
    return {track, record};
}

Track first_track() {
    return track_at(0);
}

Track next_track(const Track& track) {
    if (track.record == nullptr || track.record->next == nullptr)
        return {nullptr, nullptr};
    return {track.record->next, track.tags != nullptr ? track.tags->next : nullptr};
}

void track_wide_fields(const TagRecord* record, WideFields& out) {
    out.artist = out.title = out.album = {};
    if (record != nullptr && record->unicode) {
        const TagText& text = record->text;
        out.artist = {text.units, text.artist_length};
        out.title = {text.units + text.artist_length, text.title_length};
        out.album = {text.units + text.artist_length + text.title_length, text.album_length};
    } else if (record != nullptr && record->has_tag) {
        const TextSpan<char> artist = id3v1_field(record->tag + tag_artist_offset);
        const TextSpan<char> title = id3v1_field(record->tag + tag_title_offset);
        const char* album = reinterpret_cast<const char*>(record->tag + tag_album_offset);
        std::uint16_t(&units)[3][tag_field_size] = out.id3v1_units;
        out.artist = {units[0],
                      ansi_to_utf16(artist.units, artist.length, units[0], tag_field_size)};
        out.title = {units[1], ansi_to_utf16(title.units, title.length, units[1], tag_field_size)};
        out.album = {units[2],
                     ansi_to_utf16(album, tag_album_length(record->tag), units[2], tag_field_size)};
    }
}

const TrackLevel* track_level_at(std::uint32_t index) {
    if (index == known_index)
        return &known_level;
    if (index >= track_count())
        return nullptr;
    TagRecord* record;
    const host::TrackRecord* track = walk_to(index, record);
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

std::size_t track_relative_path(std::uint32_t index, char* out, std::size_t room) {
    if (room == 0)
        return 0;
    out[0] = '\0';
    const Track track = track_at(index);
    if (track.record == nullptr)
        return 0;
    const char* name = track.record->name;
    std::uint16_t units[sizeof track.record->name];
    const std::size_t count = ansi_to_utf16(name, strnlen(name, sizeof track.record->name), units,
                                            sizeof units / sizeof *units);
    const int bytes = count == 0
                          ? 0
                          : WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<wchar_t*>(units),
                                                static_cast<int>(count), out,
                                                static_cast<int>(room - 1), nullptr, nullptr);
    if (bytes <= 0)
        return 0;
    out[bytes] = '\0';
    return static_cast<std::size_t>(bytes);
}

bool track_fields(std::uint32_t index, TrackFields& out) {
    out = {};
    out.track = track_at(index);
    const host::TrackRecord* record = out.track.record;
    if (record == nullptr)
        return false;
    const TagRecord* tags = out.track.tags;
    track_wide_fields(tags, out.text);
    if (tags != nullptr && tags->year[0] != 0)
        out.year = {tags->year, year_size};
    out.number = tags != nullptr ? tags->track : 0;
    out.length_ms = record->length_ms;
    out.display_name = track_display_name(record->name, sizeof record->name,
                                          record->shortcut_target, host::shortcut_target_room);
    if (tags != nullptr && tags->file_name_length > 0)
        out.own_name = {record_file_name(*tags), tags->file_name_length};
    out.relative_path = {record->name, strnlen(record->name, sizeof record->name)};
    out.level = track_level_at(index);
    return true;
}
