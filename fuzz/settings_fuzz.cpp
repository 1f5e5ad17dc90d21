// Whole settings files: whatever the bytes, the record stays well formed,
// reading in pieces changes nothing, and a field moves only when its key
// appears in the file.
#include "settings/settings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

std::uint32_t bits_of(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

bool same(const Settings& a, const Settings& b) {
    return std::memcmp(a.directory, b.directory, directory_room) == 0 &&
           a.directory_set == b.directory_set && a.shuffle == b.shuffle &&
           a.show_always == b.show_always && bits_of(a.pos_y) == bits_of(b.pos_y) &&
           bits_of(a.font_size) == bits_of(b.font_size);
}

// A key can take effect only where it stands in the bytes, in any letter
// case, with its space: no line end, CR or 0x1A can fall inside that run.
bool holds_key(const std::uint8_t* data, std::size_t size, const char* key) {
    const std::size_t length = std::strlen(key);
    for (std::size_t at = 0; at + length < size; ++at) {
        std::size_t i = 0;
        while (i < length) {
            std::uint8_t c = data[at + i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<std::uint8_t>(c - 'A' + 'a');
            if (c != static_cast<std::uint8_t>(key[i]))
                break;
            ++i;
        }
        if (i == length && data[at + length] == ' ')
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    Settings s = default_settings;
    apply_settings_text(s, bytes, size);

    const void* end = std::memchr(s.directory, '\0', directory_room);
    require(end != nullptr);
    require(std::strlen(s.directory) <= 241);
    require(!std::isnan(s.font_size));
    require(std::floor(s.pos_y) == s.pos_y);

    if (!holds_key(data, size, "directory"))
        require(!s.directory_set &&
                std::memcmp(s.directory, default_settings.directory, directory_room) == 0);
    if (!holds_key(data, size, "shuffle"))
        require(!s.shuffle);
    if (!holds_key(data, size, "show_always"))
        require(!s.show_always);
    if (!holds_key(data, size, "pos_y"))
        require(bits_of(s.pos_y) == bits_of(default_settings.pos_y));
    if (!holds_key(data, size, "font_size"))
        require(bits_of(s.font_size) == bits_of(default_settings.font_size));

    // Byte by byte: every CR LF is split across pieces.
    Settings bytewise = default_settings;
    SettingsReader reader = start_settings_reader(bytewise);
    for (std::size_t i = 0; i < size; ++i)
        feed_settings_reader(reader, bytes + i, 1);
    finish_settings_reader(reader);
    require(same(bytewise, s));
    return 0;
}
