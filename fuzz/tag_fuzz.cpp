// Whole track files through the tag reader: a file is tagged exactly when its
// last 128 bytes start with the magic in any letter case, and the tag is then
// the 125 bytes that follow, unchanged. The same bytes, as UTF-16 units, go
// through both title fits: the game's font gets only codes it draws, the
// Unicode fit the units as they are but markup, and both a zero-filled buffer.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/tag.h"
#include "playback/game_font.h"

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

// The length of the text in out; aborts unless a zero unit ends it and only
// zero units follow.
std::size_t fitted_length(const std::uint16_t (&out)[title_units]) {
    std::size_t length = 0;
    while (length < title_units && out[length] != 0)
        ++length;
    if (length == title_units)
        std::abort();
    for (std::size_t i = length; i < title_units; ++i) {
        if (out[i] != 0)
            std::abort();
    }
    return length;
}

void check_titles(const std::uint8_t* data, std::size_t size) {
    // A title longer than this tells nothing more.
    std::uint16_t units[512];
    const std::size_t count = std::min(size / 2, sizeof units / sizeof *units);
    std::memcpy(units, data, count * 2);
    std::size_t text = 0;
    while (text < count && units[text] != 0)
        ++text;
    bool has_ordinal = false;
    for (std::size_t i = 0; i < text; ++i)
        has_ordinal |= units[i] == 0xBA;

    std::uint16_t out[title_units];
    map_to_game_font(units, count, out);
    const std::size_t length = fitted_length(out);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint16_t code = out[i];
        const bool drawable = (code >= 0x20 && code <= 0x7D && code != '_') ||
                              (code == '_' && has_ordinal) || (code >= 128 && code <= 177);
        if (!drawable)
            std::abort();
    }

    fit_unicode_title(units, count, out);
    std::size_t kept = text < title_units - 1 ? text : title_units - 1;
    if (text > kept && units[kept - 1] >= 0xD800 && units[kept - 1] <= 0xDBFF)
        --kept;
    if (fitted_length(out) != kept)
        std::abort();
    for (std::size_t i = 0; i < kept; ++i) {
        if (out[i] != (units[i] == '~' ? '-' : units[i]))
            std::abort();
    }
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
    check_titles(data, size);
    return 0;
}
