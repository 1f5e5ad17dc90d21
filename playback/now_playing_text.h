// The now-playing file's text, for programs outside the game.
#pragma once

#include <cstddef>
#include <cstdint>

// A title longer than this many UTF-16 units is cut.
inline constexpr std::size_t now_playing_units_most = 1000;

// Bytes of the UTF-8 line for count UTF-16 units: at most three a unit and
// the line end (a cut title's "..." takes the room of what it stands for).
inline constexpr std::size_t now_playing_bytes(std::size_t count) {
    return 3 * count + 2;
}

// The whole title as one UTF-8 line ending in CR LF, without a byte-order
// mark, into out (room at least now_playing_bytes(count)); returns its
// length. A control character (CR, LF, tab, and the rest of C0 and C1, line
// and paragraph separators) is a space; a surrogate without its pair is
// U+FFFD; zero units are left out. Past now_playing_units_most units the
// title is cut at the last space within them (or right after them when a
// space follows them), the spaces before the cut dropped, and "..." follows;
// with no word before such a space it is cut after that many units, a
// surrogate pair kept whole.
std::size_t now_playing_line(const std::uint16_t* units, std::size_t count, char* out);
