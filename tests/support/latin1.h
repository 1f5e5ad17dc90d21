// Latin-1 as the ANSI code page of a native test or benchmark: each byte is
// the UTF-16 unit of the same value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/folder_walk.h"

inline std::size_t latin1_to_utf16(const char* bytes, std::size_t count, std::uint16_t* out,
                                   std::size_t room) {
    const std::size_t n = count < room ? count : room;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(bytes[i]);
    return n;
}

// The other way, as a Utf16ToAnsi: a unit past 0xFF has no form in Latin-1.
inline std::size_t utf16_to_latin1(const std::uint16_t* units, std::size_t count, char* out,
                                   std::size_t room) {
    for (std::size_t i = 0; i < count; ++i) {
        if (units[i] > 0xFF)
            return ansi_unspellable;
    }
    if (count > room)
        return ansi_no_room;
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<char>(units[i]);
    return count;
}
