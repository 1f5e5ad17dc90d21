#include "playback/now_playing_text.h"

#include "text/utf.h"

std::size_t now_playing_line(const std::uint16_t* units, std::size_t count, char* out) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < count;) {
        const std::uint32_t c = next_utf16_code(units, count, i);
        if (c != 0)
            length += put_utf8_code(c, out + length);
    }
    out[length++] = '\r';
    out[length++] = '\n';
    return length;
}
