// Latin-1 as the ANSI code page of a native test or benchmark: each byte is
// the UTF-16 unit of the same value.
#pragma once

#include <cstddef>
#include <cstdint>

inline std::size_t latin1_to_utf16(const char* bytes, std::size_t count, std::uint16_t* out,
                                   std::size_t room) {
    const std::size_t n = count < room ? count : room;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(bytes[i]);
    return n;
}
