// ID3v1 tags of the host's tracks, in a list parallel to the host's own.
#pragma once

#include <cstddef>
#include <cstdint>

struct Settings;

// The bytes behind the "TAG" magic in a file's last 128 bytes.
inline constexpr std::size_t tag_size = 125;
inline constexpr std::size_t tag_block_size = 128;
inline constexpr std::size_t tag_field_size = 30;
inline constexpr std::size_t tag_title_offset = 0;
inline constexpr std::size_t tag_artist_offset = 30;

// Room for a composed track path: 255 characters and a zero.
inline constexpr std::size_t track_path_room = 256;

struct TagRecord {
    std::uint8_t tag[tag_size];
    bool has_tag;
    TagRecord* next;
};

// Head of the catalogue; its next is the record of host track 0.
extern TagRecord catalogue_head;

// The path a host file name is opened under: the configured folder followed
// by the name, or "MP3/" and the name. False, with out empty, when the path
// does not fit in track_path_room.
bool compose_track_path(char (&out)[track_path_room], const Settings& s, const char* name);

// Reads the ID3v1 tag of the file at path: true, with the 125 bytes behind
// the magic (any letter case) in tag, when the file's last 128 bytes carry
// one; false for a missing, short or untagged file.
bool read_tag(const char* path, std::uint8_t (&tag)[tag_size]);

// Rebuilds the catalogue from the host's track list, one record per host
// record in host order.
void build_tag_catalogue();
