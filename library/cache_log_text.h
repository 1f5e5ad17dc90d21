// The log's words for the library cache at a list build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/cache_file.h"

// Why the cache the build started from was not the file's, when it was not.
enum class CacheStart : std::uint8_t {
    from_file,    // read, and usable
    kept,         // the one the last build left in memory
    no_file,      // there was none yet
    unreadable,   // the file is there but cannot be read
    refused,      // read, and refused whole: see verdict
    other_folder, // the one in memory is of the folder the last build read
};

struct CacheBuildLog {
    CacheStart start;
    CacheVerdict verdict; // with refused
    std::uint32_t tracks;
    std::uint32_t from_cache;
    bool changed;       // something was read: a new cache is due
    bool written;       // and it was written
    std::uint64_t size; // of the new cache
    bool in_background; // or handed to the file writer's thread, not yet written
};

// The one line that says why the cache could not be used as it stood
// (CacheStart refused, no_file, unreadable, other_folder); 0, with out empty,
// when there is nothing to say.
std::size_t cache_start_line(char* out, std::size_t room, const CacheBuildLog& b);

// "Library cache: 9,980 of 10,000 tracks from the cache, 20 read; written, 1.5 MB"
// ("being written, 1.5 MB" while the file writer's thread has it).
std::size_t cache_counts_line(char* out, std::size_t room, const CacheBuildLog& b);
