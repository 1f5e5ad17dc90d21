#include "settings/settings.h"

#include <cstring>

#include "text/utf.h"

namespace {

constexpr std::uint8_t utf8_mark[] = {0xEF, 0xBB, 0xBF};
constexpr std::uint32_t replacement_character = 0xFFFD;

void complete_line(SettingsReader& reader) {
    reader.line[reader.length] = '\0';
    LineVerdict verdict;
    if (reader.too_long)
        verdict.problem = LineProblem::too_long;
    else if (reader.holds_nul)
        verdict.problem = LineProblem::holds_nul;
    else
        verdict = apply_settings_line(*reader.target, reader.line);
    const std::size_t key = line_setting_key(reader.line);
    if (key < setting_key_count)
        reader.named |= SettingKeys{1} << key;
    bool hand_on = verdict.problem != LineProblem::none;
    // One header says what every other one would.
    if (verdict.problem == LineProblem::section_header) {
        hand_on = !reader.header_seen;
        reader.header_seen = true;
    }
    if (reader.sink != nullptr && hand_on)
        reader.sink(reader.sink_context, SettingsIssue{reader.line_number, reader.line, verdict});
    reader.length = 0;
    reader.too_long = false;
    reader.holds_nul = false;
    ++reader.line_number;
}

void take_char(SettingsReader& reader, char c) {
    if (c == '\n') {
        if (!reader.too_long)
            reader.line[reader.length++] = '\n';
        complete_line(reader);
    } else if (reader.too_long) {
        // The rest of a long line is not a line of its own.
    } else if (reader.length == settings_line_most) {
        reader.too_long = true;
    } else if (c == '\0') {
        // The line is not read, but the log quotes it whole, and the key
        // it starts with counts as named, as a long line's does.
        reader.holds_nul = true;
        reader.line[reader.length++] = '?';
    } else {
        reader.line[reader.length++] = c;
    }
}

void take_byte(SettingsReader& reader, char c) {
    // The byte after a CR settles it: CR LF gives one LF, while CR CR LF gives a CR and then an
    // LF, the second CR being held in its turn.
    if (reader.pending_cr) {
        reader.pending_cr = false;
        if (c == '\n') {
            take_char(reader, '\n');
            return;
        }
        take_char(reader, '\r');
    }
    if (c == '\x1A') {
        reader.ended = true;
    } else if (c == '\r') {
        // Whether it is a line end depends on the next byte, which may
        // come in the next piece.
        reader.pending_cr = true;
    } else {
        take_char(reader, c);
    }
}

// Every character here is one put_utf8_code takes: a unit that is no
// surrogate, a whole pair, or U+FFFD.
void take_code_point(SettingsReader& reader, std::uint32_t c) {
    // The length limit counts these UTF-8 bytes, not UTF-16 units: 100 characters of three bytes
    // each are already too long for a line.
    char bytes[utf8_most_bytes];
    const std::size_t count = put_utf8_code(c, bytes);
    for (std::size_t i = 0; i < count && !reader.ended; ++i)
        take_byte(reader, bytes[i]);
}

void take_unit(SettingsReader& reader, std::uint16_t unit) {
    if (reader.high_surrogate != 0) {
        const std::uint32_t high = reader.high_surrogate;
        reader.high_surrogate = 0;
        if (is_low_surrogate(unit)) {
            take_code_point(reader, surrogate_pair_code(high, unit));
            return;
        }
        // The unit that failed to complete the pair still counts for itself: D800 0041 gives
        // U+FFFD and then "A".
        take_code_point(reader, replacement_character);
        if (reader.ended)
            return;
    }
    if (is_high_surrogate(unit))
        reader.high_surrogate = unit;
    else
        take_code_point(reader, is_low_surrogate(unit) ? replacement_character : unit);
}

void take_unit_byte(SettingsReader& reader, std::uint8_t byte) {
    if (!reader.unit_byte_held) {
        reader.unit_byte = byte;
        reader.unit_byte_held = true;
        return;
    }
    reader.unit_byte_held = false;
    const std::uint8_t first = reader.unit_byte;
    // The bytes 41 00 make 0x0041 in little-endian order and 0x4100 in big-endian.
    take_unit(reader, static_cast<std::uint16_t>(reader.encoding == SettingsEncoding::utf16le
                                                     ? byte << 8 | first
                                                     : first << 8 | byte));
}

// The start of the file is no byte-order mark: the bytes held are the
// file's own, in the encoding they tell.
void give_back_start(SettingsReader& reader, SettingsEncoding encoding) {
    reader.encoding = encoding;
    for (std::size_t i = 0; i < reader.held_count && !reader.ended; ++i) {
        if (encoding == SettingsEncoding::bytes)
            take_byte(reader, static_cast<char>(reader.held[i]));
        else
            take_unit_byte(reader, reader.held[i]);
    }
    reader.held_count = 0;
}

// Whether the bytes held alternate with zeros as UTF-16 of ASCII does: the
// zeros in the high bytes, which come second in little-endian order.
bool alternates_with_zeros(const SettingsReader& reader, bool little_endian) {
    for (std::size_t i = 0; i < reader.held_count; ++i) {
        const bool high = (i % 2 == 1) == little_endian;
        if ((reader.held[i] == 0) != high)
            return false;
    }
    return true;
}

// A start of no byte-order mark: UTF-16 without one when its bytes
// alternate with zeros, which no line that can be used holds.
SettingsEncoding unmarked_encoding(const SettingsReader& reader) {
    if (reader.held_count >= 2) {
        if (alternates_with_zeros(reader, true))
            return SettingsEncoding::utf16le;
        if (alternates_with_zeros(reader, false))
            return SettingsEncoding::utf16be;
    }
    return SettingsEncoding::bytes;
}

void take_start_byte(SettingsReader& reader, std::uint8_t byte) {
    reader.held[reader.held_count++] = byte;
    const std::uint8_t first = reader.held[0];
    // A start of the UTF-8 mark: every byte held matches it, since bytes
    // that may be UTF-16 stay held past one that does not.
    if (reader.held_count <= sizeof utf8_mark &&
        std::memcmp(reader.held, utf8_mark, reader.held_count) == 0) {
        if (reader.held_count == sizeof utf8_mark) {
            reader.encoding = SettingsEncoding::bytes;
            reader.held_count = 0;
        }
        return;
    }
    // FF FE and FE FF: UTF-16 with its low or its high byte first.
    if ((first == 0xFF || first == 0xFE) && reader.held_count == 2 && byte == (first ^ 1)) {
        reader.encoding = first == 0xFF ? SettingsEncoding::utf16le : SettingsEncoding::utf16be;
        reader.held_count = 0;
        return;
    }
    // Without a mark, the first two units tell UTF-16 apart.
    const bool may_be_utf16 =
        alternates_with_zeros(reader, true) || alternates_with_zeros(reader, false);
    if (may_be_utf16 && reader.held_count < sizeof reader.held)
        return;
    give_back_start(reader, unmarked_encoding(reader));
}

} // namespace

SettingsReader start_settings_reader(Settings& target, SettingsIssueSink sink, void* sink_context) {
    SettingsReader reader{};
    // Kept by address: the target must outlive the reader.
    reader.target = &target;
    reader.sink = sink;
    reader.sink_context = sink_context;
    reader.line_number = 1;
    reader.encoding = SettingsEncoding::unknown;
    return reader;
}

void feed_settings_reader(SettingsReader& reader, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && !reader.ended; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        switch (reader.encoding) {
        case SettingsEncoding::unknown:
            take_start_byte(reader, byte);
            break;
        case SettingsEncoding::bytes:
            take_byte(reader, bytes[i]);
            break;
        case SettingsEncoding::utf16le:
        case SettingsEncoding::utf16be:
            take_unit_byte(reader, byte);
            break;
        }
    }
}

void finish_settings_reader(SettingsReader& reader) {
    if (reader.encoding == SettingsEncoding::unknown)
        give_back_start(reader, unmarked_encoding(reader));
    // Half a unit at the end is no character; a high surrogate without its
    // low one is one that went wrong.
    if (reader.high_surrogate != 0 && !reader.ended)
        take_code_point(reader, replacement_character);
    if (reader.pending_cr) {
        reader.pending_cr = false;
        take_char(reader, '\r');
    }
    if (reader.length > 0 || reader.too_long)
        complete_line(reader);
    reader.ended = true;
}

void cut_settings_reader(SettingsReader& reader) {
    // A 0x1A fed ended the file where it stood: nothing was cut.
    if (reader.ended) {
        finish_settings_reader(reader);
        return;
    }
    // The bytes still held at the start, half a unit and a lone surrogate
    // are the cut line's too.
    reader.held_count = 0;
    reader.unit_byte_held = false;
    reader.high_surrogate = 0;
    reader.pending_cr = false;
    reader.length = 0;
    reader.too_long = false;
    reader.holds_nul = false;
    if (reader.encoding == SettingsEncoding::unknown)
        reader.encoding = SettingsEncoding::bytes;
    reader.ended = true;
}

void apply_settings_text(Settings& s, const char* bytes, std::size_t count, SettingsIssueSink sink,
                         void* sink_context) {
    SettingsReader reader = start_settings_reader(s, sink, sink_context);
    feed_settings_reader(reader, bytes, count);
    finish_settings_reader(reader);
}
