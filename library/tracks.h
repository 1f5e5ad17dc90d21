// The tracks: the game's list as the module sees it, and beside it, made by
// one rebuild after each list build, each track's tags, its own long name
// and its level. Every other room reads a track through here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/tag.h"
#include "library/display_name.h"
#include "library/volume_level.h"
#include "text/span.h"

struct HandedList;
struct WalkFindings;
namespace host {
struct TrackRecord;
}

// What one rebuild found.
struct CatalogueCounts {
    unsigned tracks; // records made; 0 for an empty host list
    unsigned id3v1;
    unsigned id3v2;
    unsigned shortcuts;
    unsigned unreadable_targets; // shortcuts whose target cannot be opened
    unsigned unopened;           // plain files that cannot be opened
    bool out_of_memory;          // the build stopped after tracks records
};

// After the host built its list: frees every record the last rebuild made,
// then makes one per host record, in host order, and hands back what it
// found. An empty host list keeps the last records (nothing reads them
// while there is no track), so that the memory of one catalogue is held at
// most. The title the game draws is the module's copy in the game's own
// buffer, so nothing the game may still read lies in the records freed.
// With handed, the entries the module handed to the game's folder walk in
// this build: each record takes its file's own name from its entry, and the
// entries that became no track are counted in findings.
CatalogueCounts rebuild_tracks(const HandedList* handed, WalkFindings* findings);

// The number of tracks in the game's list, as the game counts them.
std::uint32_t track_count();

// A track of the game's list and its tag record.
struct Track {
    const host::TrackRecord* record; // null when the game's list ends before the index
    const TagRecord* tags;           // null past a rebuild cut short by lack of memory
};
Track track_at(std::uint32_t index);

// A tag record's artist, title and album in UTF-16: its own, or a raw ID3v1
// tag's converted into units. A record of UTF-16 fields holds an album even
// without an artist or a title; a raw one holds nothing when untagged.
struct WideFields {
    std::uint16_t id3v1_units[3][tag_field_size];
    TextSpan<std::uint16_t> artist, title, album;
};
void track_wide_fields(const TagRecord* tags, WideFields& out);

// The level of the track at index, for the settings' mode and preamp. The
// file is read once (one open, every source) the first time a track is
// asked for after a rebuild; after that its level is kept. Null for an index
// outside the list.
const TrackLevel* track_level_at(std::uint32_t index);

// The path of the track at index relative to the MP3 folder, as the game's
// list has it (for a file below a subfolder, "Album\Song.mp3"; for a
// shortcut, the shortcut's own name), in UTF-8 with a zero, into out (room
// bytes). Returns its length; 0, with out empty, when there is no such
// track or the path does not fit.
std::size_t track_relative_path(std::uint32_t index, char* out, std::size_t room);

// Every field of a track by its index. The texts point into the records and
// into fields itself: they last until the next rebuild.
struct TrackFields {
    Track track;
    WideFields text;                  // artist, title and album
    TextSpan<char> year;              // four digits, empty for none
    std::uint32_t number;             // the track number, 0 for none
    std::uint32_t length_ms;          // as the game measured it
    TextSpan<char> display_name;      // ANSI, see track_display_name
    TextSpan<std::uint16_t> own_name; // UTF-16, where the game knows the file by another name
    TextSpan<char> relative_path;     // ANSI, as the game's list has it
    const TrackLevel* level;          // null when none can be had
};
// False when the list has no track at index.
bool track_fields(std::uint32_t index, TrackFields& out);
