// printf-style text into a buffer of the module's own.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into out, cut to room - 1 characters and always ended with a zero
// (room must not be 0); returns the length written. The conversions are
// those every C library has (%s, %.*s, %u, %X with width and zeros).
std::size_t format_text(char* out, std::size_t room, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
std::size_t format_text_list(char* out, std::size_t room, const char* format,
                             std::va_list arguments);
