// Whole track files through the tag reader: a file is tagged exactly when its
// last 128 bytes start with the magic in any letter case, and the tag is then
// the 125 bytes that follow, unchanged.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/tag.h"

namespace {

// One file per process, so parallel fuzzing jobs do not share it; a plain
// array, so it is still there when the exit handler removes the file.
char track_path[64];

void remove_track() {
    std::remove(track_path);
}

bool has_magic(const std::uint8_t* data, std::size_t size) {
    if (size < tag_block_size)
        return false;
    const std::uint8_t* magic = data + size - tag_block_size;
    return std::tolower(magic[0]) == 't' && std::tolower(magic[1]) == 'a' &&
           std::tolower(magic[2]) == 'g';
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::snprintf(track_path, sizeof track_path, "/tmp/tunebridge-tag-fuzz-%d.mp3",
                  static_cast<int>(getpid()));
    std::atexit(remove_track);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(track_path, "wb");
    if (!file)
        std::abort();
    if (size && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);

    std::uint8_t tag[tag_size];
    const bool tagged = read_tag(track_path, tag);
    if (tagged != has_magic(data, size))
        std::abort();
    if (tagged && std::memcmp(tag, data + size - tag_size, tag_size) != 0)
        std::abort();
    return 0;
}
