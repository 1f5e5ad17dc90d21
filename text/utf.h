// UTF-16 and UTF-8: the surrogate ranges, a cut that keeps pairs whole, the
// encoding of one character, and a check of UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr bool is_high_surrogate(std::uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool is_low_surrogate(std::uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr bool is_surrogate(std::uint32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}
// The character of a high and a low surrogate.
constexpr std::uint32_t surrogate_pair_code(std::uint32_t high, std::uint32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The character at units[i] (of count), stepping i past it; a surrogate
// without its pair is U+FFFD.
inline std::uint32_t next_utf16_code(const std::uint16_t* units, std::size_t count,
                                     std::size_t& i) {
    const std::uint32_t c = units[i++];
    if (is_high_surrogate(c) && i < count && is_low_surrogate(units[i]))
        return surrogate_pair_code(c, units[i++]);
    return is_surrogate(c) ? 0xFFFD : c;
}

// How many of length units to keep in room units without splitting a
// surrogate pair.
inline std::size_t utf16_cut(const std::uint16_t* units, std::size_t length, std::size_t room) {
    if (length <= room)
        return length;
    return room > 0 && is_high_surrogate(units[room - 1]) ? room - 1 : room;
}

// The most bytes one character takes in UTF-8.
inline constexpr std::size_t utf8_most_bytes = 4;

// Writes the UTF-8 bytes of c (below 0x110000, no surrogate) to out;
// returns how many.
std::size_t put_utf8_code(std::uint32_t c, char* out);

// True when the text is well-formed UTF-8 and holds a character past ASCII.
bool is_utf8_beyond_ascii(const char* text, std::size_t length);
