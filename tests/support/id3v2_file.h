// ID3v2 tags made in a test or a benchmark: whole tags of plain frames, the
// shapes that tagging programs write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace id3v2_file {

inline std::string big_endian(std::uint32_t value, int bytes) {
    std::string out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += static_cast<char>(value >> shift & 0xFF);
    return out;
}

inline std::string syncsafe(std::uint32_t value) {
    std::string out;
    for (int shift = 21; shift >= 0; shift -= 7)
        out += static_cast<char>(value >> shift & 0x7F);
    return out;
}

// Encoding 1: UTF-16 with a little-endian byte order mark.
inline std::string utf16_text(std::u16string_view text) {
    std::string out = "\x01\xFF\xFE";
    for (char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// Encoding 3: UTF-8.
inline std::string utf8_text(std::string_view text) {
    return "\x03" + std::string(text);
}

// Encoding 0: bytes of the ANSI code page.
inline std::string ansi_text(std::string_view text) {
    return std::string(1, '\0') + std::string(text);
}

// A frame of version 3 or 4 (sizes plain or syncsafe), or 2 (three-letter
// names, 24-bit sizes).
inline std::string frame(int version, std::string_view id, const std::string& body) {
    const auto size = static_cast<std::uint32_t>(body.size());
    if (version == 2)
        return std::string(id) + big_endian(size, 3) + body;
    return std::string(id) + (version == 4 ? syncsafe(size) : big_endian(size, 4)) +
           std::string(2, '\0') + body;
}

// An attached picture of the given size, as tagging programs put a cover
// first.
inline std::string picture(int version, std::size_t bytes) {
    std::string body = std::string(1, '\0') + "image/jpeg" + std::string(1, '\0') + '\x03' +
                       std::string(1, '\0');
    body += "\xFF\xD8\xFF\xE0";
    body.resize(body.size() + bytes, '\x5A');
    return frame(version, "APIC", body);
}

// The whole tag: header, frames and padding.
inline std::string tag(int version, const std::string& frames, std::size_t padding = 256) {
    const auto size = static_cast<std::uint32_t>(frames.size() + padding);
    return "ID3" + std::string(1, static_cast<char>(version)) + std::string(2, '\0') +
           syncsafe(size) + frames + std::string(padding, '\0');
}

} // namespace id3v2_file
