// ID3v1 tags of the host's tracks: the record a track's tags are read into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "catalogue/id3v2.h"
#include "text/ascii.h"

struct ReplayGains;
struct Settings;
namespace host {
struct TrackRecord;
}

// The bytes behind the "TAG" magic in a file's last 128 bytes.
inline constexpr std::size_t tag_size = 125;
inline constexpr std::size_t tag_block_size = 128;
inline constexpr std::size_t tag_field_size = 30;
inline constexpr std::size_t tag_title_offset = 0;
inline constexpr std::size_t tag_artist_offset = 30;
inline constexpr std::size_t tag_album_offset = 60;
inline constexpr std::size_t tag_year_offset = 90;
// ID3v1.1: the comment's last two bytes are a zero and the track number.
inline constexpr std::size_t tag_track_marker_offset = 122;
inline constexpr std::size_t tag_track_offset = 123;

// Whether a block starts with the ID3v1 magic, in any letter case.
inline bool is_tag_magic(const std::uint8_t* block) {
    return fold_ascii(block[0]) == 't' && fold_ascii(block[1]) == 'a' &&
           fold_ascii(block[2]) == 'g';
}

// Room for a composed track path: the 259 characters of the longest path
// the game opens, and a zero.
inline constexpr std::size_t track_path_room = 260;

// With ID3v2 reading on, a track's fields in UTF-16, artist first; enough
// units for either field to fill the host's title on its own. The album
// follows them, in a room of its own.
inline constexpr std::size_t tag_text_room = 184;
inline constexpr std::size_t album_room = 64;
struct TagText {
    std::uint8_t artist_length;
    std::uint8_t title_length;
    std::uint8_t album_length;
    std::uint16_t units[tag_text_room + album_room];
};

struct TagRecord {
    union {
        std::uint8_t tag[tag_size]; // the raw ID3v1 tag, unless unicode
        TagText text;               // the fields, when unicode
    };
    char year[year_size]; // four digits; year[0] zero for none
    std::uint32_t track;  // the track number; 0 for none
    // The flags and the length share 16 bits, so that a record keeps its
    // size.
    std::uint16_t has_tag : 1; // a tag was found: ID3v1, or with ID3v2 reading either kind
    std::uint16_t unicode : 1;
    // The track's volume level (see track_level), read from its file when
    // the track is first needed, not when the catalogue is built.
    std::uint16_t level_read : 1;
    std::uint16_t level_own_gain : 1;
    // The file's own name, in UTF-16 right behind the record, where the
    // game's name for it is another (its short name, or a path through the
    // folders below the MP3 folder); 0 for none.
    std::uint16_t file_name_length : 12;
    std::int16_t level_applied; // hundredths of a decibel
    TagRecord* next;
};
static_assert(sizeof(TagRecord) <= 520, "a track's record stays small in a long list");

// The units of a record's own file name (see file_name_length).
inline const std::uint16_t* record_file_name(const TagRecord& record) {
    return reinterpret_cast<const std::uint16_t*>(&record + 1);
}

// The length of an ID3v1 text field: its bytes up to the first zero, never
// more than its 30 bytes, since a full field carries no zero of its own.
std::size_t tag_field_length(const char* field);

// The ID3v1 album: the field up to its first zero, without the spaces at
// its end.
std::size_t tag_album_length(const std::uint8_t* tag);

// The path a host file name is opened under: the configured folder followed
// by the name, or "MP3/" and the name. False, with out empty, when the path
// does not fit in track_path_room.
bool compose_track_path(char (&out)[track_path_room], const Settings& s, const char* name);

// What reading a track's file found.
struct TagsFound {
    bool opened;
    bool id3v1;
    bool id3v2; // only looked for with ID3v2 reading on
};

// Reads the ID3v1 tag of the file at path: true, with the 125 bytes behind
// the magic (any letter case) in tag, when the file's last 128 bytes carry
// one; false for a missing, short or untagged file.
bool read_tag(const char* path, std::uint8_t (&tag)[tag_size]);

// Reads a track's tags into record, which must start untagged, without a
// year or a track. Without id3v2 it is read_tag; with it the file's ID3v2
// tag is read as well, and record holds, per field, the ID3v2 value when it
// is not empty, else the ID3v1 field (converted by ansi), in UTF-16. The
// album, year and track are taken without their trailing spaces and zeros,
// the album cut to album_room units.
TagsFound read_track_tags(const char* path, bool id3v2, AnsiToUtf16 ansi, TagRecord& record);

// What a track's file holds, whatever the settings make of it.
struct FileTags {
    bool has_id3v1;
    std::uint8_t id3v1[tag_size]; // behind the magic
    bool has_id3v2;
    Id3v2Fields id3v2;
};

// Reads both tags of the file at path in one open, and with gains its
// ReplayGain sources in the same open; false, with nothing found, when it
// cannot be opened.
bool read_file_tags(const char* path, AnsiToUtf16 ansi, FileTags& out, ReplayGains* gains);

// Fills record (which must start untagged, without a year or a track) from
// what a file holds, as read_track_tags does from the file.
TagsFound compose_tags(const FileTags& raw, bool id3v2, AnsiToUtf16 ansi, TagRecord& record);

// Whether a record of UTF-16 fields may hold its artist, title or album cut
// to the record's room: one of them fills its room.
bool holds_cut_fields(const TagRecord& record);

// The fields of the ID3v2 tag of the file at path (see read_id3v2), for a
// title a record holds cut; false when the file cannot be opened or has no
// ID3v2 tag.
bool read_id3v2_fields(const char* path, AnsiToUtf16 ansi, Id3v2Fields& out);

// A track's file opened for a reader that seeks (its tags, its gains, its
// picture), unbuffered, with its view in source; null when it cannot be
// opened. The caller closes it.
std::FILE* open_track_source(const char* path, Id3v2Source& source);

// Reads every ReplayGain source of the file at path in one open (see
// read_replay_gains); false, with none found, for a file that cannot be
// opened.
bool read_track_gains(const char* path, ReplayGains& out);

// Text in the system's ANSI code page to UTF-16, as the module converts it.
std::size_t ansi_to_utf16(const char* text, std::size_t count, std::uint16_t* out,
                          std::size_t room);

// The file a host track is read from: a shortcut's target, else the track's
// name in the folder, composed in room; null when the path is too long.
const char* track_file_path(const host::TrackRecord& track, const Settings& s,
                            char (&room)[track_path_room]);
