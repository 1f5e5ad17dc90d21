// The frames of an ID3v2 tag, and its title, artist, album, year and track.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/utf.h"

// A file as the reader sees it: its size and a bounded read at an offset.
struct Id3v2Source {
    void* context;
    std::uint64_t size;
    // Reads up to count bytes at offset into out; returns the bytes read.
    std::size_t (*read)(void* context, std::uint64_t offset, void* out, std::size_t count);
};

// A 32-bit number stored most significant byte first, as ID3v2 keeps its
// sizes that are not syncsafe and the Xing header its flags.
inline std::uint32_t big_endian32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

// Text in the system's ANSI code page (encoding 0) to UTF-16; returns the
// units written, at most room. The reader never passes more bytes than room,
// so a code page in which no byte gives more than one unit always fits.
using AnsiToUtf16 = std::size_t (*)(const char* bytes, std::size_t count, std::uint16_t* out,
                                    std::size_t room);

// UTF-16 units kept of a field: past the 1,000 of a title the now-playing
// file keeps, so that its cut at a word is the one that shows.
inline constexpr std::size_t id3v2_text_room = 1024;
inline constexpr std::size_t read_window_size = 4096;
inline constexpr std::size_t id3v2_first_read = 4096;            // the read at offset 0
inline constexpr std::size_t id3v2_read_size = read_window_size; // the most any later read asks for
inline constexpr int id3v2_extra_reads = 64;
inline constexpr int id3v2_frames = 512;              // frame headers looked at, at most
inline constexpr std::size_t id3v2_text_bytes = 4096; // of a frame's text; the rest is cut

// A file's bytes through one window, read as they are needed, each reader
// within a budget of reads of its own.
struct ReadWindow {
    const Id3v2Source* source;
    std::uint8_t bytes[read_window_size];
    std::uint64_t offset; // in the file, of bytes[0]
    std::size_t length;
    int reads; // made so far against the budget
};

// count bytes at offset, all before end, or null. When the window does not
// hold them and reads is under budget, it is read again at offset, as far as
// it holds but not past end.
const std::uint8_t* window_bytes(ReadWindow& w, std::uint64_t offset, std::size_t count,
                                 std::uint64_t end, int budget);

struct Id3v2Text {
    std::uint16_t units[id3v2_text_room];
    std::size_t length;
};

struct Id3v2Fields {
    Id3v2Text title;
    Id3v2Text artist;
    Id3v2Text album;
    Id3v2Text year;  // TYER (2.2 TYE), else TDRC, else TDRL: the first that holds a year
    Id3v2Text track; // TRCK (2.2 TRK) as written
};

// A frame's text as the walk hands it on.
struct Id3v2FrameText {
    const std::uint8_t* id;   // four characters, or three when short_id
    bool short_id;            // a 2.2 name, or one iTunes put into 2.3 with a zero after it
    int version;              // of the tag: 2, 3 or 4
    std::uint8_t encoding;    // 0 ANSI, 1 UTF-16 with a byte order mark, 2 UTF-16BE, 3 UTF-8
    const std::uint8_t* text; // after the encoding byte: the first id3v2_text_bytes at most
    std::size_t count;
    // Where the bytes after the encoding byte lie in the file, to their end,
    // and whether they are unsynchronised there.
    std::uint64_t file_start;
    std::uint64_t file_end;
    bool unsync;
};

// What a walk over a tag's frames asks of its reader.
struct Id3v2Visitor {
    void* context;
    // Whether the text of the frame with this ID is wanted; the others are
    // passed over unread.
    bool (*wants)(void* context, const std::uint8_t* id, bool short_id);
    // A wanted frame's text; false ends the walk.
    bool (*take)(void* context, const Id3v2FrameText& frame);
};

// Walks the frames of the ID3v2 tag (2.2, 2.3 or 2.4) at the start of the
// file in their order, within the reads read_id3v2 makes. A frame that is
// compressed or encrypted, or whose text has none of the four encodings, is
// passed over. Returns the size of the tag as its header gives it, its footer
// included: where the audio starts. 0 when the file does not start with a
// tag header this walk takes.
std::uint64_t walk_id3v2(const Id3v2Source& source, const Id3v2Visitor& visitor);

// Reads the ID3v2 tag (2.2, 2.3 or 2.4) at the start of the file. The fields
// it finds are set (each from its first frame), as well-formed UTF-16 cut at a whole character; the
// others have length 0. False, with every field empty, when the file does not start with a tag
// header this reader takes. Reads the first id3v2_first_read bytes once, then at most
// id3v2_extra_reads further reads of at most id3v2_read_size bytes each, all within the file and
// the tag.
bool read_id3v2(const Id3v2Source& source, AnsiToUtf16 ansi, Id3v2Fields& out);

// Picture data of a tag past this size counts as none.
inline constexpr std::uint64_t tag_picture_most = 16 * 1024 * 1024;

enum class PictureFormat : std::uint8_t { jpeg, png, other };

// The format of a picture by its first bytes.
PictureFormat picture_format(const std::uint8_t* bytes, std::size_t count);

// A picture of a tag: where its bytes lie in the file.
struct TagPicture {
    bool found;
    PictureFormat format;
    bool too_big; // past tag_picture_most
    std::uint64_t file_start; // of the frame's bytes after its encoding byte
    std::uint64_t file_end;
    bool unsync;
    std::uint64_t skip; // bytes before the picture data, after unsynchronisation
};

// The picture of the ID3v2 tag at the start of the file: APIC (2.3, 2.4) or
// PIC (2.2), the front cover (picture type 3) first, else the first. found
// is false for a file without one, or one whose frame header (its
// description) runs past id3v2_text_bytes.
TagPicture find_tag_picture(const Id3v2Source& source);

// Hands the picture's data to put in pieces, unsynchronisation undone;
// returns the bytes handed, or 0 when a read fell short. put returns false
// to stop.
std::uint64_t copy_tag_picture(const Id3v2Source& source, const TagPicture& picture,
                               bool (*put)(void* context, const std::uint8_t* bytes,
                                           std::size_t count),
                               void* context);

// The length of units without the spaces and zeros at its end.
template <typename Unit>
std::size_t blank_trimmed_length(const Unit* units, std::size_t length) {
    while (length > 0 && (units[length - 1] == ' ' || units[length - 1] == 0))
        --length;
    return length;
}

inline constexpr std::size_t year_size = 4;

// A year is the first four characters of a text when they are digits; false,
// with year unchanged, otherwise.
template <typename Unit>
bool year_of(const Unit* units, std::size_t length, char (&year)[year_size]) {
    if (length < year_size)
        return false;
    for (std::size_t i = 0; i < year_size; ++i) {
        if (units[i] < '0' || units[i] > '9')
            return false;
    }
    for (std::size_t i = 0; i < year_size; ++i)
        year[i] = static_cast<char>(units[i]);
    return true;
}

// Significant digits of a track number that are kept; the rest are cut.
inline constexpr int track_digits = 9;

// The number a track text starts with ("3/12" 3, "007" 7); 0, meaning none,
// when it does not start with a digit.
template <typename Unit>
std::uint32_t track_of(const Unit* units, std::size_t length) {
    std::uint32_t number = 0;
    int digits = 0;
    for (std::size_t i = 0; i < length && units[i] >= '0' && units[i] <= '9'; ++i) {
        if (number == 0 && units[i] == '0')
            continue;
        if (digits++ < track_digits)
            number = number * 10 + static_cast<std::uint32_t>(units[i] - '0');
    }
    return number;
}
