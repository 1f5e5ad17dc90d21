#include "playback/now_playing_text.h"

std::size_t now_playing_line(const std::uint16_t* units, std::size_t count, char* out) {
    std::size_t length = 0;
    auto put = [&](std::uint32_t byte) { out[length++] = static_cast<char>(byte); };
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t c = units[i];
        if (c == 0)
            continue;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | c >> 6);
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | c >> 12);
            put(0x80 | (c >> 6 & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | c >> 18);
            put(0x80 | (c >> 12 & 0x3F));
            put(0x80 | (c >> 6 & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    put('\r');
    put('\n');
    return length;
}
