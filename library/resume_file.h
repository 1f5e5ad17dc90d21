// The text of tunebridge.resume: where the last game left the MP3 player.
// Three lines of UTF-8, for example "folder=D:\Music\",
// "track=Artist\Album\01 Song.mp3" and "position_ms=83250":
// the MP3 folder's full path, the track's path below it as the game's list
// has it, and how far into that track, in whole milliseconds; a fourth,
// "volume_db=-4", keeps the volume keys' offset (a file without it, of an
// earlier version, keeps none).
#pragma once

#include <cstddef>
#include <cstdint>

// Room for a path of MAX_PATH characters in UTF-8, three bytes each at most
// (a character of the Basic Multilingual Plane; a pair of UTF-16 units
// takes four bytes for two), and its zero.
inline constexpr std::size_t resume_path_room = 3 * 260 + 1;

struct ResumePoint {
    char folder[resume_path_room]; // zero-terminated UTF-8
    char track[resume_path_room];  // zero-terminated UTF-8
    std::uint32_t position_ms;
    bool has_volume;        // a volume_db= line: the file keeps an offset
    std::int32_t volume_db; // whole decibels, as the volume keys set them
};

// The longest file the reader takes: the four lines at their longest, with
// room for a byte-order mark and blank lines.
inline constexpr std::size_t resume_file_most = 2 * resume_path_room + 96;

// The file's text for point, lines ended by CR LF and no zero after them
// (the volume line only where point has a volume);
// returns its length, 0 when it does not fit in room (which then holds
// nothing of use).
std::size_t compose_resume_file(const ResumePoint& point, char* out, std::size_t room);

// Why a file's text gives no resume point.
enum class ResumeFileProblem : std::uint8_t {
    none,
    empty,        // no bytes, or only blank lines
    too_long,     // more than resume_file_most bytes
    not_utf8,     // bytes that are not UTF-8, or a control character in a line
    not_a_line,   // a line that is no "name=value"
    repeated,     // a line name that came before
    no_folder,    // no folder= line, or an empty one
    no_track,     // no track= line, or an empty one
    no_position,  // no position_ms= line
    bad_position, // a position that is not a whole number of 32 bits
    bad_volume,   // a volume that is not a whole number of decibels, -999 to 999
};

// Reads the file's bytes into point. A UTF-8 byte-order mark at the start,
// CR LF or LF line ends, a last line without its end and blank lines are
// taken; a line of another name (name=value) is passed over, for what a
// later version may add. Anything else is a problem, and point is then left
// unspecified.
ResumeFileProblem parse_resume_file(const char* bytes, std::size_t count, ResumePoint& point);

// The log's words for a problem, after "the resume file ... ": "holds a line
// that is not name=value", for example.
const char* describe_resume_file_problem(ResumeFileProblem problem);
