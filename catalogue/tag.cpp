#include "catalogue/tag.h"

#include <cstdio>
#include <cstring>

#include "settings/settings.h"

TagRecord catalogue_head{};

namespace {

constexpr char default_folder[] = "MP3/";

unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool is_tag_magic(const unsigned char* magic) {
    return ascii_lower(magic[0]) == 't' && ascii_lower(magic[1]) == 'a' &&
           ascii_lower(magic[2]) == 'g';
}

} // namespace

bool compose_track_path(char (&out)[track_path_room], const Settings& s, const char* name) {
    const char* folder = s.directory_set ? s.directory : default_folder;
    // Lengths are bounded by the room itself, so neither text is read past
    // the point where the path could no longer fit.
    const std::size_t folder_length = strnlen(folder, track_path_room);
    const std::size_t name_length = strnlen(name, track_path_room);
    if (folder_length + name_length >= track_path_room) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, folder, folder_length);
    std::memcpy(out + folder_length, name, name_length);
    out[folder_length + name_length] = 0;
    return true;
}

bool read_tag(const char* path, std::uint8_t (&tag)[tag_size]) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    // A seek to before the start fails, so a file shorter than the block
    // is never read; one read takes the magic and the tag together.
    unsigned char block[tag_block_size];
    const bool tagged = std::fseek(file, -static_cast<long>(tag_block_size), SEEK_END) == 0 &&
                        std::fread(block, 1, sizeof block, file) == sizeof block &&
                        is_tag_magic(block);
    std::fclose(file);
    if (tagged) {
        std::memcpy(tag, block + 3, tag_size);
    }
    return tagged;
}
