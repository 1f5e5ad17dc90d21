// Random formats over random fields: the title always ends in its zero unit
// within the room, a smaller room gives a prefix of what a larger one gives,
// a format the check finds no field in gives the same title whatever the
// fields, the check's words fit any room, and the title fits the game's font
// (cut with "..." when it is long) and the now-playing file as one line of
// well-formed UTF-8 ending in CR LF, no longer than its limit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "playback/game_font.h"
#include "playback/now_playing_text.h"
#include "playback/title_format.h"

namespace {

// Bytes to units: ASCII as itself, the rest spread over Latin, Cyrillic,
// combining marks and both halves of surrogate pairs.
std::uint16_t unit_of(std::uint8_t b) {
    if (b < 0x80)
        return b;
    static const std::uint16_t wide[] = {0xE9,   0x416,  0x301,  0xD83D,
                                         0xDE00, 0x3000, 0xFEFF, 0x2026};
    return wide[b % (sizeof wide / sizeof *wide)];
}

// The input as pieces split at 0x0A: the format, then the fields (the
// seventh piece gives the numbers).
std::vector<std::vector<std::uint16_t>> pieces(const std::uint8_t* data, std::size_t size) {
    std::vector<std::vector<std::uint16_t>> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            out.emplace_back();
        else
            out.back().push_back(unit_of(data[i]));
    }
    out.resize(8);
    return out;
}

std::uint32_t number_of(const std::vector<std::uint16_t>& piece) {
    std::uint32_t n = 0;
    for (std::uint16_t u : piece)
        n = n * 31 + u;
    return n;
}

// Decodes out as UTF-8; aborts on anything ill-formed.
void check_utf8(const char* bytes, std::size_t length) {
    std::size_t i = 0;
    while (i < length) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        const int trail = lead < 0x80    ? 0
                          : lead >= 0xF0 ? 3
                          : lead >= 0xE0 ? 2
                          : lead >= 0xC2 ? 1
                                         : -1;
        if (trail < 0 || lead > 0xF4 || i + static_cast<std::size_t>(trail) >= length)
            std::abort();
        // No surrogate is ever encoded on its own.
        if (lead == 0xED && static_cast<std::uint8_t>(bytes[i + 1]) >= 0xA0)
            std::abort();
        for (int k = 1; k <= trail; ++k) {
            if ((static_cast<std::uint8_t>(bytes[i + k]) & 0xC0) != 0x80)
                std::abort();
        }
        i += static_cast<std::size_t>(trail) + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::vector<std::uint16_t>> p = pieces(data, size);
    auto span = [&](std::size_t i) { return TextSpan<std::uint16_t>{p[i].data(), p[i].size()}; };
    const std::uint32_t number = number_of(p[6]);
    const TitleFields fields{span(1),       span(2), span(3),     span(4),         span(5),
                             number % 1000, number,  number % 97, number % 97 + 1, span(7)};

    // Larger than any title worth showing; a longer one is cut here too.
    constexpr std::size_t large = 8192;
    static std::uint16_t whole[large];
    const std::size_t length = format_title(whole, large, span(0), fields);
    if (length >= large || whole[length] != 0)
        std::abort();
    const std::size_t room = 1 + (size * 7) % 200;
    std::vector<std::uint16_t> cut(room);
    const std::size_t cut_length = format_title(cut.data(), room, span(0), fields);
    const std::size_t expected = length < room ? length : room - 1;
    if (cut_length != expected || cut[cut_length] != 0 ||
        std::memcmp(cut.data(), whole, cut_length * sizeof *whole) != 0)
        std::abort();

    const TitleFormatCheck check = check_title_format(span(0));
    unsigned problems = 0;
    char words[200];
    while (describe_title_format_check(check, problems, words, sizeof words) > 0) {
        for (const char* c = words; *c != '\0'; ++c) {
            if (*c == '\r' || *c == '\n')
                std::abort();
        }
        char small[12];
        if (describe_title_format_check(check, problems, small, sizeof small) != sizeof small - 1)
            std::abort();
        ++problems;
    }
    if (problems > 4 || problems != (check.unknown_fields > 0) + check.unclosed_part +
                                        check.stray_close + check.no_field)
        std::abort();
    if (check.no_field) {
        static std::uint16_t other[large];
        const TitleFields none{};
        if (format_title(other, large, span(0), none) != length ||
            std::memcmp(other, whole, length * sizeof *whole) != 0)
            std::abort();
    }

    for (bool dots : {false, true}) {
        std::uint16_t shown[title_units];
        map_to_game_font(whole, length, shown, dots);
        std::size_t n = 0;
        while (n < title_units && shown[n] != 0)
            ++n;
        if (n == title_units)
            std::abort();
        for (std::size_t i = n; i < title_units; ++i) {
            if (shown[i] != 0)
                std::abort();
        }
        fit_unicode_title(whole, length, shown, dots);
        if (shown[title_units - 1] != 0)
            std::abort();
    }

    std::vector<char> line(now_playing_line_room(length));
    const std::size_t bytes = now_playing_line(whole, length, line.data());
    if (bytes < 2 || bytes > line.size() || line[bytes - 2] != '\r' || line[bytes - 1] != '\n')
        std::abort();
    check_utf8(line.data(), bytes - 2);
    // One line, no longer than the limit and the "..." of a cut.
    std::size_t units = 0;
    for (std::size_t i = 0; i + 2 < bytes; ++i) {
        const auto b = static_cast<std::uint8_t>(line[i]);
        if (b < 0x20 || b == 0x7F)
            std::abort();
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    if (units > now_playing_units_most + 3)
        std::abort();
    return 0;
}
