// The now-playing file's text, for programs outside the game.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the UTF-8 line for count UTF-16 units: at most three a unit and
// the line end.
inline constexpr std::size_t now_playing_bytes(std::size_t count) {
    return 3 * count + 2;
}

// The title as one UTF-8 line ending in CR LF, without a byte-order mark,
// into out (room at least now_playing_bytes(count)); returns its length. A
// surrogate without its pair is U+FFFD; zero units are left out.
std::size_t now_playing_line(const std::uint16_t* units, std::size_t count, char* out);
