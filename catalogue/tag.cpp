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

bool is_tag_magic(const unsigned char (&magic)[3]) {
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
    if (!file)
        return false;

    bool tagged = false;
    if (std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) >= static_cast<long>(tag_block_size) &&
        std::fseek(file, -static_cast<long>(tag_block_size), SEEK_END) == 0) {
        unsigned char magic[3];
        std::uint8_t body[tag_size];
        // Read into a local buffer first: a short read leaves the caller's
        // tag as it was.
        if (std::fread(magic, 1, sizeof magic, file) == sizeof magic && is_tag_magic(magic) &&
            std::fread(body, 1, sizeof body, file) == sizeof body) {
            std::memcpy(tag, body, sizeof body);
            tagged = true;
        }
    }
    std::fclose(file);
    return tagged;
}
