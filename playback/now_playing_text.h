// The now-playing file's text, for programs outside the game, and the log's
// words when it cannot be written.
#pragma once

#include <cstddef>
#include <cstdint>

// A title longer than this many UTF-16 units is cut.
inline constexpr std::size_t now_playing_units_most = 1000;

// Bytes of the UTF-8 line for count UTF-16 units: at most three a unit and
// the line end.
inline constexpr std::size_t now_playing_bytes(std::size_t count) {
    return 3 * count + 2;
}

// Room for the line of a title of count units: a longer title than
// now_playing_units_most keeps that many units at most, and its "..." takes
// the room of one more.
inline constexpr std::size_t now_playing_line_room(std::size_t count) {
    return now_playing_bytes(count < now_playing_units_most + 1 ? count
                                                                : now_playing_units_most + 1);
}

// The whole title as one UTF-8 line ending in CR LF, without a byte-order
// mark, into out (room at least now_playing_line_room(count)); returns its
// length. A control character (CR, LF, tab, and the rest of C0 and C1, line
// and paragraph separators) is a space; a surrogate without its pair is
// U+FFFD; zero units are left out. Past now_playing_units_most units the
// title is cut at the last space within them (or right after them when a
// space follows them), the spaces before the cut dropped, and "..." follows;
// with no word before such a space it is cut after that many units, a
// surrogate pair kept whole.
std::size_t now_playing_line(const std::uint16_t* units, std::size_t count, char* out);

// Why the file could not be written, from what stands at its path and at
// its folder, and what the system said.
enum class NowPlayingFailure : std::uint8_t {
    folder_missing, // its folder does not exist
    folder_is_file, // a file stands where its folder should be
    path_is_folder, // its path names a folder
    held,           // another program holds the file open
    access_denied,  // the system refuses the write
    short_write,    // fewer bytes went to the disk than were given: a full disk
    other,
};
inline constexpr unsigned now_playing_failure_kinds = 7;

enum class PathKind : std::uint8_t { missing, file, folder };

// The system's error codes that tell a cause.
inline constexpr unsigned long error_access_denied = 5;      // ERROR_ACCESS_DENIED
inline constexpr unsigned long error_sharing_violation = 32; // ERROR_SHARING_VIOLATION
inline constexpr unsigned long error_lock_violation = 33;    // ERROR_LOCK_VIOLATION

// A replace of a file that another program holds open is refused as
// denied access: where the system said that of a file there, probe_error is
// what an open of the file for writing, sharing it every way, said (0 when
// it opened).
NowPlayingFailure now_playing_failure(PathKind path, PathKind folder, bool short_write,
                                      unsigned long error, unsigned long probe_error);

// Whether a failure may be gone when the write is tried a moment later: a
// reader holding the file, a virus scanner looking at it.
bool may_pass(NowPlayingFailure failure);

// The log's words, with the path and its folder in UTF-8 (error, the
// system's code, for a failure of another kind), for example
// Now playing: C:\Stream\np.txt cannot be written: another program holds the file
// Returns the length written.
std::size_t describe_now_playing_failure(NowPlayingFailure failure, const char* path,
                                         const char* folder, unsigned long error, char* out,
                                         std::size_t room);
