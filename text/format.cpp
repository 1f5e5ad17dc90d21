#include "text/format.h"

#include <cstdio>

std::size_t format_text_list(char* out, std::size_t room, const char* format,
                             std::va_list arguments) {
#ifdef _WIN32
    // The system's own formatter (msvcrt): the C++ runtime's portable one
    // would double the module's size. It leaves a cut text unended and
    // answers -1 for it.
    const int written = _vsnprintf(out, room - 1, format, arguments);
    const std::size_t length = written < 0 ? room - 1 : static_cast<std::size_t>(written);
#else
    const int written = std::vsnprintf(out, room, format, arguments);
    const std::size_t length = written < 0 ? 0
                               : static_cast<std::size_t>(written) < room
                                   ? static_cast<std::size_t>(written)
                                   : room - 1;
#endif
    out[length] = '\0';
    return length;
}

std::size_t format_text(char* out, std::size_t room, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::size_t length = format_text_list(out, room, format, arguments);
    va_end(arguments);
    return length;
}
