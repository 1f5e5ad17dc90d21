/*
 * Writes one character as UTF-8 and tells whether a text is well-formed UTF-8 that goes beyond
 * ASCII. Both functions work on unsigned bytes, so that values from 0x80 up do not turn negative
 * in comparisons and shifts.
 */
#include "text/utf.h"

// The first byte tells the length and each later one carries six bits: 0x41A becomes 0xD0 0x9A. No
// zero is added.
std::size_t put_utf8_code(std::uint32_t c, char* out) {
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    if (c < 0x80) {
        bytes[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | c >> 6);
        bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | c >> 12);
        bytes[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<unsigned char>(0xF0 | c >> 18);
    bytes[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}
bool is_utf8_beyond_ascii(const char* text, std::size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    bool beyond = false;
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        beyond = true;
        std::size_t follow;
        std::uint32_t code;
        // 0xC0 and 0xC1 could only start an overlong form, and 0xF5 and up lie past 0x10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            code = lead & 0x07u;
        } else {
            return false;
        }
        // Checked before the loop, which reads follow bytes without looking at end.
        if (static_cast<std::size_t>(end - p) < follow)
            return false;
        for (std::size_t i = 0; i < follow; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            code = code << 6 | (*p & 0x3Fu);
        }
        // The least code that needs each length: 0xE0 0x80 0x80 decodes to 0, below 0x800, and is
        // refused.
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[follow] || code > 0x10FFFF || is_surrogate(code))
            return false;
    }
    // Plain ASCII and empty text give false too.
    return beyond;
}
