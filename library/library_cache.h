// The library cache at a list build: tunebridge.cache read once, at the
// first build; each of the game's opens of a file the folder walk handed
// over answered from it where the file has not changed; the tags and gains
// of those tracks taken from it; a new cache written at the end of a build
// in which anything changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/folder_walk.h"
#include "catalogue/tag.h"

namespace host {
struct TrackRecord;
}

// Where the cache lives: tunebridge.cache in the settings file's folder.
// Until it is set (no settings file), no cache is read or written.
void set_library_cache_folder(const wchar_t* folder);

// Whether the game's stream calls are answered in this build: without them
// the cache is not used.
void library_cache_answering(bool on);

// At the start of a build's walk of the MP3 folder (ANSI, as the game reads
// it): the first build reads the file; a build of another folder than the
// last one starts from an empty cache.
void library_cache_build_start(const char* folder);
// Whether the build answers from the cache.
bool library_cache_in_use();

// The entry the walk handed over last: the game's next open is of it.
void library_cache_handed(std::uint32_t index, const char* name, std::size_t length,
                          const FileState* state);
// The walk ended: nothing opened after it is one of its entries.
void library_cache_walk_ended();

enum class CachedOpen : std::uint8_t {
    not_answered, // go to the audio library
    hit,          // the stream is the module's own, of length_ms
    refused,      // the audio library refused this file, unchanged since
};
// The game opens path (the joined path, or a shortcut's target).
CachedOpen library_cache_open(const char* path, std::uint32_t& length_ms);
// What the audio library made of an open that was not answered: the stream
// (null: refused), and then its length.
void library_cache_opened(bool refused);
void library_cache_measured(std::uint32_t length_ms);

// The tags of a track at the rebuild (entry: its handed entry, null when
// not matched): from the cache on a hit, else read from path (with its
// gains, into the record's level, when levelling is on) and kept for the
// new cache.
TagsFound library_cache_tags(const HandedEntry* entry, const char* path, AnsiToUtf16 ansi,
                             TagRecord& record);

// At the end of a build: the new cache written when anything changed, and
// the log's lines.
void library_cache_build_end(std::uint32_t tracks);
