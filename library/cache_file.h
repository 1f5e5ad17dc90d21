// The library cache's file, over bytes: what each track's file held the
// last time it was read, and the length the game's audio library gave it,
// so that a file that has not changed since need not be opened again.
//
// Little-endian throughout:
//   magic "TBCACHE\x1A", u32 format version,
//   u16 units + UTF-16 MP3 folder (its full path), u16 bytes + module version,
//   u32 record count, the records, and an FNV-1a hash of every byte before it.
// A record: u16 bytes + the path as the game was handed it (ANSI, relative to
// the MP3 folder), u8 flags, the file's state (u64 size, write time, change
// time, file index), for a shortcut its target's size and write time; then,
// for a file the audio library took, u32 length; the raw ID3v1 tag; the
// ID3v2 title, artist, album, year and track (u16 units + UTF-16 each); the
// six gains (u8 found + i16 hundredths each).
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/folder_walk.h"
#include "catalogue/id3v2.h"
#include "catalogue/replay_gain.h"
#include "catalogue/tag.h"
#include "text/span.h"

inline constexpr std::uint32_t cache_format_version = 1;
inline constexpr std::size_t cache_magic_size = 8;
inline constexpr char cache_magic[cache_magic_size + 1] = "TBCACHE\x1A";

// A shortcut's target, asked without opening it.
struct TargetState {
    std::uint64_t size;
    std::uint64_t write_time;
};

// The fields of an ID3v2 tag as kept: little-endian UTF-16, not aligned.
inline constexpr int cache_texts = 5; // title, artist, album, year, track
struct CachedText {
    const std::uint8_t* bytes;
    std::size_t units;
};

struct CacheRecord {
    TextSpan<char> path; // ANSI, not terminated
    bool shortcut;
    bool refused; // the audio library would not open it; nothing below is set
    FileState state;
    TargetState target; // a shortcut's
    std::uint32_t length_ms;
    bool has_id3v1;
    const std::uint8_t* id3v1; // tag_size bytes behind the magic
    bool has_id3v2;
    CachedText id3v2[cache_texts];
    bool gains_read;
    ReplayGains gains;
    // The record's own bytes in the file, which a writer copies as they are.
    const std::uint8_t* bytes;
    std::size_t size;
};

// Limits a record is checked against.
inline constexpr std::size_t cache_path_most = walk_path_most;
inline constexpr std::size_t cache_text_most = id3v2_text_room;
inline constexpr std::size_t cache_version_most = 64;

enum class CacheVerdict : std::uint8_t {
    usable,
    not_a_cache,  // too short for a header, or another magic
    other_format, // another format version
    bad_checksum, // the bytes are not those written: cut short or changed
    other_folder, // written for another MP3 folder
    damaged,      // a record that does not hold together, though the checksum matched
};

struct CacheReader {
    const std::uint8_t* at;
    const std::uint8_t* end; // of the records, before the checksum
    std::uint32_t left;      // records not read yet
    bool failed;             // a record did not hold together: the rest is not read
};

// Checks the header and the checksum of the whole against the MP3 folder
// (compared without regard to ASCII letter case, as the system names
// folders); on usable, reader is set to the first record.
CacheVerdict open_cache(const std::uint8_t* bytes, std::size_t size, const std::uint16_t* folder,
                        std::size_t folder_length, CacheReader& reader);

// The next record, every field checked against the bytes and the limits;
// false at the end, or when a record does not hold together (reader.failed).
bool next_cache_record(CacheReader& reader, CacheRecord& out);

// A cached ID3v2 text into units (room at least its length).
void cached_text_units(const CachedText& text, std::uint16_t* units);

// A new cache, made in memory that grows as it is written.
struct CacheWriter {
    std::uint8_t* bytes;
    std::size_t size;
    std::size_t room;
    std::uint32_t records;
    bool failed; // out of memory, or a value past the limits: nothing usable
};

// What a new record holds, from the files.
struct CacheEntry {
    TextSpan<char> path;
    bool shortcut;
    bool refused;
    FileState state;
    TargetState target;
    std::uint32_t length_ms;
    bool has_id3v1;
    const std::uint8_t* id3v1; // tag_size bytes
    const Id3v2Fields* id3v2;  // null: no ID3v2 tag
    const ReplayGains* gains;  // null: not read
};

void cache_write_start(CacheWriter& w, const std::uint16_t* folder, std::size_t folder_length,
                       const char* module_version);
void cache_write_entry(CacheWriter& w, const CacheEntry& entry);
// A record read from another cache, copied as it is.
void cache_write_record(CacheWriter& w, const CacheRecord& record);
// The count and the checksum; false when the writer failed.
bool cache_write_finish(CacheWriter& w);
void cache_writer_free(CacheWriter& w);
