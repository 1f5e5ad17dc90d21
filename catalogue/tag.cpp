#include "catalogue/tag.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "catalogue/replay_gain.h"
#include "settings/settings.h"
#include "text/path.h"

namespace {

constexpr char default_folder[] = "MP3/";

// The file's last 128 bytes: the magic and the tag in one read. A seek to
// before the start fails, so a file shorter than the block is never read.
bool read_last_block(std::FILE* file, unsigned char (&block)[tag_block_size]) {
    return std::fseek(file, -static_cast<long>(tag_block_size), SEEK_END) == 0 &&
           std::fread(block, 1, sizeof block, file) == sizeof block;
}

std::size_t read_file_at(void* context, std::uint64_t offset, void* out, std::size_t count) {
    auto* file = static_cast<std::FILE*>(context);
    if (offset > static_cast<std::uint64_t>(LONG_MAX) ||
        std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
        return 0;
    return std::fread(out, 1, count, file);
}

// The file's size; a file that was just read to its end needs no seek.
std::uint64_t file_size(std::FILE* file, bool at_end) {
    if (!at_end && std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long size = std::ftell(file);
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// Opens a file for the ID3v2 and gain readers, or null. They ask for what
// they need and seek past the rest; a buffer would read ahead into a cover
// picture they skip.
std::FILE* open_unbuffered(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file != nullptr)
        std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// The readers' view of an open file; at_end as for file_size.
Id3v2Source file_source(std::FILE* file, bool at_end) {
    return {file, file_size(file, at_end), read_file_at};
}

// Keeps up to room units of a field, never half a surrogate pair.
std::size_t keep_units(std::uint16_t* out, const std::uint16_t* units, std::size_t length,
                       std::size_t room) {
    length = utf16_cut(units, length, room);
    std::memcpy(out, units, length * sizeof *units);
    return length;
}

// The ID3v2 value when it is not empty, else the ID3v1 field.
const std::uint16_t* choose_field(const Id3v2Text& id3v2, const std::uint16_t* id3v1,
                                  std::size_t id3v1_length, std::size_t& length) {
    if (id3v2.length > 0) {
        length = id3v2.length;
        return id3v2.units;
    }
    length = id3v1_length;
    return id3v1;
}

// The year and the track of a raw ID3v1 tag, into record.
void take_id3v1_numbers(const std::uint8_t* tag, TagRecord& record) {
    const std::uint8_t* year = tag + tag_year_offset;
    if (!year_of(year, blank_trimmed_length(year, year_size), record.year))
        record.year[0] = 0;
    if (tag[tag_track_marker_offset] == 0)
        record.track = tag[tag_track_offset];
}

} // namespace

std::size_t tag_album_length(const std::uint8_t* tag) {
    const std::uint8_t* album = tag + tag_album_offset;
    return blank_trimmed_length(album, tag_field_length(reinterpret_cast<const char*>(album)));
}

std::size_t tag_field_length(const char* field) {
    const void* zero = std::memchr(field, 0, tag_field_size);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : tag_field_size;
}

bool compose_track_path(char (&out)[track_path_room], const Settings& s, const char* name) {
    return join_path(s.directory_set ? s.directory : default_folder, name, out, track_path_room);
}

namespace {

TagsFound read_id3v1(const char* path, std::uint8_t (&tag)[tag_size]) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return {};
    }
    unsigned char block[tag_block_size];
    const bool tagged = read_last_block(file, block) && is_tag_magic(block);
    std::fclose(file);
    if (tagged) {
        std::memcpy(tag, block + 3, tag_size);
    }
    return {true, tagged, false};
}

} // namespace

bool read_tag(const char* path, std::uint8_t (&tag)[tag_size]) {
    return read_id3v1(path, tag).id3v1;
}

bool read_file_tags(const char* path, AnsiToUtf16 ansi, FileTags& out, ReplayGains* gains) {
    out.has_id3v1 = false;
    out.has_id3v2 = false;
    if (gains != nullptr)
        *gains = ReplayGains{};
    std::FILE* file = open_unbuffered(path);
    if (file == nullptr)
        return false;
    // The ID3v1 block first: reading it leaves the file at its end, which
    // gives the size without a seek of its own.
    unsigned char block[tag_block_size];
    const bool read_to_end = read_last_block(file, block);
    out.has_id3v1 = read_to_end && is_tag_magic(block);
    if (out.has_id3v1)
        std::memcpy(out.id3v1, block + 3, tag_size);
    const Id3v2Source source = file_source(file, read_to_end);
    // Without a tag the reader leaves every field empty.
    out.has_id3v2 = read_id3v2(source, ansi, out.id3v2);
    if (gains != nullptr)
        read_replay_gains(source, *gains);
    std::fclose(file);
    return true;
}

TagsFound compose_tags(const FileTags& raw, bool id3v2, AnsiToUtf16 ansi, TagRecord& record) {
    if (!id3v2) {
        record.has_tag = raw.has_id3v1;
        if (record.has_tag) {
            std::memcpy(record.tag, raw.id3v1, tag_size);
            take_id3v1_numbers(record.tag, record);
        }
        return {true, raw.has_id3v1, false};
    }
    const Id3v2Fields& fields = raw.id3v2;
    std::uint16_t id3v1_artist[tag_field_size];
    std::uint16_t id3v1_title[tag_field_size];
    std::uint16_t id3v1_album[tag_field_size];
    std::size_t id3v1_artist_length = 0;
    std::size_t id3v1_title_length = 0;
    std::size_t id3v1_album_length = 0;
    if (raw.has_id3v1) {
        const std::uint8_t* tag = raw.id3v1;
        const char* artist = reinterpret_cast<const char*>(tag + tag_artist_offset);
        const char* title = reinterpret_cast<const char*>(tag + tag_title_offset);
        const char* album = reinterpret_cast<const char*>(tag + tag_album_offset);
        id3v1_artist_length = ansi(artist, tag_field_length(artist), id3v1_artist, tag_field_size);
        id3v1_title_length = ansi(title, tag_field_length(title), id3v1_title, tag_field_size);
        id3v1_album_length = ansi(album, tag_album_length(tag), id3v1_album, tag_field_size);
        take_id3v1_numbers(tag, record);
    }
    // The ID3v2 tag's numbers win where it has them; its year frame was
    // only taken when it holds a year.
    year_of(fields.year.units, fields.year.length, record.year);
    const std::uint32_t track = track_of(fields.track.units, fields.track.length);
    if (track != 0)
        record.track = track;
    std::size_t artist_length;
    std::size_t title_length;
    const std::uint16_t* artist =
        choose_field(fields.artist, id3v1_artist, id3v1_artist_length, artist_length);
    const std::uint16_t* title =
        choose_field(fields.title, id3v1_title, id3v1_title_length, title_length);

    TagText& text = record.text;
    // The artist gets half the room at most, the title the rest.
    text.artist_length =
        static_cast<std::uint8_t>(keep_units(text.units, artist, artist_length, tag_text_room / 2));
    text.title_length = static_cast<std::uint8_t>(keep_units(
        text.units + text.artist_length, title, title_length, tag_text_room - text.artist_length));
    const std::size_t id3v2_album = blank_trimmed_length(fields.album.units, fields.album.length);
    const std::size_t album_length = id3v2_album > 0 ? id3v2_album : id3v1_album_length;
    const std::uint16_t* album = id3v2_album > 0 ? fields.album.units : id3v1_album;
    text.album_length = static_cast<std::uint8_t>(keep_units(
        text.units + text.artist_length + text.title_length, album, album_length, album_room));
    record.unicode = true;
    record.has_tag = raw.has_id3v1 || fields.artist.length > 0 || fields.title.length > 0;
    return {true, raw.has_id3v1, raw.has_id3v2};
}

TagsFound read_track_tags(const char* path, bool id3v2, AnsiToUtf16 ansi, TagRecord& record) {
    if (!id3v2) {
        const TagsFound found = read_id3v1(path, record.tag);
        record.has_tag = found.id3v1;
        if (record.has_tag)
            take_id3v1_numbers(record.tag, record);
        return found;
    }
    FileTags raw;
    if (!read_file_tags(path, ansi, raw, nullptr))
        return {};
    return compose_tags(raw, true, ansi, record);
}

bool holds_cut_fields(const TagRecord& record) {
    const TagText& text = record.text;
    return text.artist_length == tag_text_room / 2 ||
           text.artist_length + text.title_length == tag_text_room ||
           text.album_length == album_room;
}

std::FILE* open_track_source(const char* path, Id3v2Source& source) {
    std::FILE* file = open_unbuffered(path);
    if (file != nullptr)
        source = file_source(file, false);
    return file;
}

bool read_id3v2_fields(const char* path, AnsiToUtf16 ansi, Id3v2Fields& out) {
    std::FILE* file = open_unbuffered(path);
    if (file == nullptr)
        return false;
    const bool found = read_id3v2(file_source(file, false), ansi, out);
    std::fclose(file);
    return found;
}

bool read_track_gains(const char* path, ReplayGains& out) {
    out = ReplayGains{};
    std::FILE* file = open_unbuffered(path);
    if (file == nullptr)
        return false;
    read_replay_gains(file_source(file, false), out);
    std::fclose(file);
    return true;
}
