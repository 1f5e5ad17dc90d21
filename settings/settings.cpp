#include "settings/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings/ascii.h"
#include "settings/decimal.h"
#include "text/format.h"

Settings settings = default_settings;

namespace {

// The longest significand kept. Further digits only decide rounding, which
// one sticky digit keeps: no point halfway between two floats has more than
// 113 significant digits.
constexpr std::size_t decimal_digits_kept = 120;
// Past this many powers of ten every double is already 0 or infinite.
constexpr long long decimal_exponent_limit = 100000;

constexpr char byte_order_mark[] = "\xEF\xBB\xBF";
constexpr std::size_t byte_order_mark_size = 3;

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

const char* skip_white_space(const char* text) {
    while (is_white_space(*text))
        ++text;
    return text;
}

const char* skip_blanks(const char* text) {
    while (is_blank(*text))
        ++text;
    return text;
}

// A line's key and where its value starts: the key runs from the first
// character that is no space or tab to the next space, tab or line end; the
// value starts after the spaces and tabs behind it. A key that ends at the
// line end has no value: the value is empty.
struct SplitLine {
    const char* key;
    std::size_t key_length;
    const char* value;
};

SplitLine split_line(const char* line) {
    const char* key = skip_blanks(line);
    const char* key_end = key;
    while (*key_end != '\0' && *key_end != '\n' && !is_blank(*key_end))
        ++key_end;
    const char* value = is_blank(*key_end) ? skip_blanks(key_end) : "";
    return {key, static_cast<std::size_t>(key_end - key), value};
}

bool is_blank_line(const char* line) {
    for (; *line != '\0'; ++line) {
        if (!is_white_space(*line))
            return false;
    }
    return true;
}

void apply_directory(Settings& s, const char* value) {
    const char* folder;
    const std::size_t length = text_value(value, folder);
    if (length == 0 || equals_folded(folder, length, "default"))
        return;
    set_directory(s, folder, length);
    s.directory_set = true;
}

void switch_value(bool& flag, const char* value, LineVerdict& verdict) {
    if (!apply_switch(flag, value)) {
        verdict.problem = LineProblem::not_on_or_off;
        std::strcpy(verdict.kept, flag ? "on" : "off");
    }
}

void key_value(KeyBinding& binding, const char* value, LineVerdict& verdict) {
    if (!parse_key_binding(value, binding)) {
        verdict.problem = LineProblem::not_a_key_name;
        write_key_binding(binding, verdict.kept);
    }
}

void pad_value(PadChord& chord, const char* value, LineVerdict& verdict) {
    if (!parse_pad_binding(value, chord)) {
        verdict.problem = LineProblem::not_a_pad_chord;
        write_pad_binding(chord, verdict.kept);
    }
}

// A text value into a field of room characters; false for "default" or
// nothing, which leave the field empty.
bool apply_text(char* field, std::size_t room, const char* value, const char* off) {
    const char* text;
    std::size_t length = text_value(value, text);
    field[0] = '\0';
    if (length == 0 || equals_folded(text, length, off))
        return false;
    if (length > room - 1)
        length = room - 1;
    std::memcpy(field, text, length);
    field[length] = '\0';
    return true;
}

struct SettingKey {
    const char* name;
    void (*apply)(Settings& s, const char* value, LineVerdict& verdict);
};

// Every key the file may set, and how its value is applied.
constexpr SettingKey setting_keys[] = {
    {"directory", [](Settings& s, const char* v, LineVerdict&) { apply_directory(s, v); }},
    {"shuffle", [](Settings& s, const char* v, LineVerdict& r) { switch_value(s.shuffle, v, r); }},
    {"show_always",
     [](Settings& s, const char* v, LineVerdict& r) { switch_value(s.show_always, v, r); }},
    {"pos_y", [](Settings& s, const char* v,
                 LineVerdict&) { s.pos_y = static_cast<float>(leading_integer(v)); }},
    {"font_size",
     [](Settings& s, const char* v, LineVerdict&) { s.font_size = leading_decimal(v); }},
    {"unicode_titles",
     [](Settings& s, const char* v, LineVerdict& r) { switch_value(s.unicode_titles, v, r); }},
    {"id3v2", [](Settings& s, const char* v, LineVerdict& r) { switch_value(s.id3v2, v, r); }},
    {"tidy_titles",
     [](Settings& s, const char* v, LineVerdict& r) { switch_value(s.tidy_titles, v, r); }},
    {"shuffle_order",
     [](Settings& s, const char* v, LineVerdict& r) { switch_value(s.shuffle_order, v, r); }},
    {"key_next", [](Settings& s, const char* v, LineVerdict& r) { key_value(s.key_next, v, r); }},
    {"key_previous",
     [](Settings& s, const char* v, LineVerdict& r) { key_value(s.key_previous, v, r); }},
    {"key_shuffle",
     [](Settings& s, const char* v, LineVerdict& r) { key_value(s.key_shuffle, v, r); }},
    {"key_title", [](Settings& s, const char* v, LineVerdict& r) { key_value(s.key_title, v, r); }},
    {"show_shuffle",
     [](Settings& s, const char* v, LineVerdict& r) { switch_value(s.show_shuffle, v, r); }},
    {"pad_next", [](Settings& s, const char* v, LineVerdict& r) { pad_value(s.pad_next, v, r); }},
    {"pad_previous",
     [](Settings& s, const char* v, LineVerdict& r) { pad_value(s.pad_previous, v, r); }},
    {"pad_shuffle",
     [](Settings& s, const char* v, LineVerdict& r) { pad_value(s.pad_shuffle, v, r); }},
    {"pad_title", [](Settings& s, const char* v, LineVerdict& r) { pad_value(s.pad_title, v, r); }},
    {"log", [](Settings& s, const char* v, LineVerdict& r) { switch_value(s.log, v, r); }},
    {"subfolders",
     [](Settings& s, const char* v, LineVerdict& r) { switch_value(s.subfolders, v, r); }},
    {"title_format",
     [](Settings& s, const char* v, LineVerdict&) {
         s.title_format_set = apply_text(s.title_format, sizeof s.title_format, v, "default");
     }},
    {"now_playing",
     [](Settings& s, const char* v, LineVerdict&) {
         apply_text(s.now_playing, sizeof s.now_playing, v, "none");
     }},
    {"replay_gain", [](Settings& s, const char* v,
                       LineVerdict& r) { apply_replay_gain_mode(s.replay_gain, v, r); }},
    {"replay_gain_preamp",
     [](Settings& s, const char* v, LineVerdict& r) {
         apply_replay_gain_preamp(s.replay_gain_preamp, v, r);
     }},
};

// Keys further from every known key than this are not worth a suggestion,
// and their distance is never computed.
constexpr std::size_t suggestion_distance = 2;
constexpr std::size_t longest_key_compared = 32;

// Letters added, dropped, changed or two neighbours swapped between a folded
// key and a known one.
std::size_t key_distance(const char* key, std::size_t length, const char* known) {
    const std::size_t known_length = std::strlen(known);
    std::size_t rows[3][longest_key_compared + 1];
    std::size_t* before_last = rows[0];
    std::size_t* last = rows[1];
    std::size_t* row = rows[2];
    for (std::size_t j = 0; j <= known_length; ++j)
        last[j] = j;
    for (std::size_t i = 1; i <= length; ++i) {
        row[0] = i;
        const char c = fold_ascii(key[i - 1]);
        for (std::size_t j = 1; j <= known_length; ++j) {
            std::size_t best = last[j - 1] + (c == known[j - 1] ? 0 : 1);
            if (last[j] + 1 < best)
                best = last[j] + 1;
            if (row[j - 1] + 1 < best)
                best = row[j - 1] + 1;
            if (i > 1 && j > 1 && c == known[j - 2] && fold_ascii(key[i - 2]) == known[j - 1] &&
                before_last[j - 2] + 1 < best)
                best = before_last[j - 2] + 1;
            row[j] = best;
        }
        std::size_t* spare = before_last;
        before_last = last;
        last = row;
        row = spare;
    }
    return last[known_length];
}

void complete_line(SettingsReader& reader, bool cut) {
    reader.line[reader.length] = '\0';
    LineVerdict verdict = apply_settings_line(*reader.target, reader.line);
    if (cut)
        verdict = LineVerdict{LineProblem::cut};
    if (reader.sink != nullptr && verdict.problem != LineProblem::none)
        reader.sink(reader.sink_context, SettingsIssue{reader.line_number, reader.line, verdict});
    reader.length = 0;
    if (!cut)
        ++reader.line_number;
}

void take_char(SettingsReader& reader, char c) {
    reader.line[reader.length++] = c;
    if (c == '\n')
        complete_line(reader, false);
    else if (reader.length == settings_line_room - 1)
        complete_line(reader, true);
}

void take_byte(SettingsReader& reader, char c) {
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

// The start of the file was not a whole byte-order mark: the bytes matched
// so far are the file's own.
void give_back_mark(SettingsReader& reader) {
    reader.past_mark = true;
    for (std::size_t i = 0; i < reader.mark_bytes && !reader.ended; ++i)
        take_byte(reader, byte_order_mark[i]);
}

} // namespace

bool apply_switch(bool& flag, const char* value) {
    const char* text;
    const std::size_t length = text_value(value, text);
    const char* digits = text;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (length > 0 && is_digit(*digits)) {
        const std::int32_t number = leading_integer(text);
        if (number != 0 && number != 1)
            return false;
        flag = number == 1;
        return true;
    }
    std::size_t word = 0;
    while (word < length && !is_blank(text[word]))
        ++word;
    static constexpr const char* on_words[] = {"on", "true", "yes"};
    static constexpr const char* off_words[] = {"off", "false", "no"};
    for (const char* on : on_words) {
        if (equals_folded(text, word, on)) {
            flag = true;
            return true;
        }
    }
    for (const char* off : off_words) {
        if (equals_folded(text, word, off)) {
            flag = false;
            return true;
        }
    }
    return false;
}

const char* closest_setting_key(const char* key, std::size_t length) {
    if (length == 0 || length > longest_key_compared)
        return nullptr;
    const char* closest = nullptr;
    std::size_t closest_distance = suggestion_distance + 1;
    for (const SettingKey& known : setting_keys) {
        const std::size_t known_length = std::strlen(known.name);
        const std::size_t apart =
            known_length > length ? known_length - length : length - known_length;
        if (apart > suggestion_distance)
            continue;
        const std::size_t distance = key_distance(key, length, known.name);
        if (distance < closest_distance) {
            closest = known.name;
            closest_distance = distance;
        }
    }
    return closest;
}

LineVerdict apply_settings_line(Settings& s, const char* line) {
    LineVerdict verdict;
    if (line[0] == '#' || is_blank_line(line))
        return verdict;
    const SplitLine split = split_line(line);
    const SettingKey* found = nullptr;
    for (const SettingKey& known : setting_keys) {
        if (equals_folded(split.key, split.key_length, known.name))
            found = &known;
    }
    if (found == nullptr) {
        verdict.problem = LineProblem::no_such_setting;
        verdict.closest = closest_setting_key(split.key, split.key_length);
        return verdict;
    }
    verdict.key = found->name;
    if (*split.value == '\0') {
        verdict.problem = LineProblem::no_value;
        return verdict;
    }
    found->apply(s, split.value, verdict);
    return verdict;
}

std::size_t describe_settings_issue(const SettingsIssue& issue, char* out, std::size_t room) {
    if (room == 0)
        return 0;
    // The line without its line end, and nothing in it that would break the
    // log's own lines.
    char line[settings_line_room];
    std::size_t length = 0;
    for (const char* c = issue.line; *c != '\0' && length < sizeof line - 1; ++c) {
        if (*c == '\n' && c[1] == '\0')
            break;
        line[length++] = static_cast<unsigned char>(*c) < 0x20 && *c != '\t' ? '?' : *c;
    }
    line[length] = '\0';
    const SplitLine split = split_line(line);
    const char* value;
    const int value_length = static_cast<int>(text_value(split.value, value));

    const LineVerdict& verdict = issue.verdict;
    std::size_t written = 0;
    switch (verdict.problem) {
    case LineProblem::no_such_setting:
        if (verdict.closest != nullptr)
            written = format_text(out, room, "line %u: \"%s\": no such setting (did you mean %s?)",
                                  issue.line_number, line, verdict.closest);
        else if (split.key[0] == '#')
            written = format_text(
                out, room,
                "line %u: \"%s\": no such setting (a comment has its # first on the line)",
                issue.line_number, line);
        else
            written =
                format_text(out, room, "line %u: \"%s\": no such setting", issue.line_number, line);
        break;
    case LineProblem::no_value:
        written = format_text(out, room, "line %u: \"%s\": no value", issue.line_number, line);
        break;
    case LineProblem::not_a_key_name:
    case LineProblem::not_a_pad_chord:
    case LineProblem::not_on_or_off:
    case LineProblem::not_a_gain_mode:
    case LineProblem::not_a_preamp: {
        const char* wanted =
            verdict.problem == LineProblem::not_a_key_name    ? "a key name"
            : verdict.problem == LineProblem::not_a_pad_chord ? "a pad button or chord"
            : verdict.problem == LineProblem::not_a_gain_mode ? "off, track or album"
            : verdict.problem == LineProblem::not_a_preamp    ? "decibels from -15 to +15"
                                                              : "on or off";
        written = format_text(out, room, "line %u: %s \"%.*s\" is not %s; %s kept",
                              issue.line_number, verdict.key, value_length, value, wanted,
                              verdict.kept);
        break;
    }
    case LineProblem::cut:
        written = format_text(
            out, room, "line %u: longer than %u characters; the rest is read as a line of its own",
            issue.line_number, static_cast<unsigned>(settings_line_room - 1));
        break;
    case LineProblem::none:
        out[0] = '\0';
        break;
    }
    return written;
}

void set_directory(Settings& s, const char* folder, std::size_t length) {
    if (length > directory_room - 2)
        length = directory_room - 2;
    std::memmove(s.directory, folder, length);
    if (length > 0 && folder[length - 1] != '\\' && folder[length - 1] != '/')
        s.directory[length++] = '\\';
    s.directory[length] = '\0';
}

std::size_t text_value(const char* value, const char*& begin) {
    const char* end = value + std::strlen(value);
    if (end > value && end[-1] == '\n')
        --end;
    while (value < end && is_blank(*value))
        ++value;
    while (end > value && is_blank(end[-1]))
        --end;
    if (end - value >= 2 && *value == '"' && end[-1] == '"') {
        ++value;
        --end;
    }
    begin = value;
    return static_cast<std::size_t>(end - value);
}

SettingsReader start_settings_reader(Settings& target, SettingsIssueSink sink, void* sink_context) {
    return SettingsReader{&target, sink, sink_context, {}, 0, 1, 0, false, false, false};
}

void feed_settings_reader(SettingsReader& reader, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && !reader.ended; ++i) {
        const char c = bytes[i];
        if (!reader.past_mark) {
            if (c == byte_order_mark[reader.mark_bytes]) {
                if (++reader.mark_bytes == byte_order_mark_size)
                    reader.past_mark = true;
                continue;
            }
            give_back_mark(reader);
            if (reader.ended)
                break;
        }
        take_byte(reader, c);
    }
}

void finish_settings_reader(SettingsReader& reader) {
    if (!reader.past_mark)
        give_back_mark(reader);
    if (reader.pending_cr) {
        reader.pending_cr = false;
        take_char(reader, '\r');
    }
    if (reader.length > 0)
        complete_line(reader, false);
    reader.ended = true;
}

void apply_settings_text(Settings& s, const char* bytes, std::size_t count, SettingsIssueSink sink,
                         void* sink_context) {
    SettingsReader reader = start_settings_reader(s, sink, sink_context);
    feed_settings_reader(reader, bytes, count);
    finish_settings_reader(reader);
}

std::int32_t leading_integer(const char* text) {
    const char* p = skip_white_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Unsigned, so that a value past 32 bits wraps as the format allows.
    std::uint32_t value = 0;
    for (; is_digit(*p); ++p)
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

float leading_decimal(const char* text) {
    const char* p = skip_white_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';

    // The number is taken as significant digits and a power of ten, so that
    // a long run of digits fits a small buffer.
    char digits[decimal_digits_kept + 1];
    std::size_t kept = 0;
    bool dropped_nonzero = false;
    long long scale = 0; // the value is 0.digits times ten to the scale
    bool any_digit = false;
    auto add_digit = [&](char d, bool in_fraction) {
        any_digit = true;
        if (kept == 0 && d == '0') {
            if (in_fraction)
                --scale;
            return;
        }
        if (!in_fraction)
            ++scale;
        if (kept < decimal_digits_kept)
            digits[kept++] = d;
        else if (d != '0')
            dropped_nonzero = true;
    };
    for (; is_digit(*p); ++p)
        add_digit(*p, false);
    // A decimal comma, as a player in much of Europe writes it, is the point.
    if (*p == '.' || *p == ',') {
        for (++p; is_digit(*p); ++p)
            add_digit(*p, true);
    }
    if (!any_digit)
        return 0.0f;

    long long exponent = 0;
    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
        const char* q = p + 1;
        bool exponent_negative = false;
        if (*q == '+' || *q == '-')
            exponent_negative = *q++ == '-';
        for (; is_digit(*q); ++q) {
            if (exponent < decimal_exponent_limit)
                exponent = exponent * 10 + (*q - '0');
        }
        if (exponent_negative)
            exponent = -exponent;
    }

    if (kept == 0)
        return negative ? -0.0f : 0.0f;
    if (dropped_nonzero)
        digits[kept++] = '1';

    long long power = scale - static_cast<long long>(kept) + exponent;
    if (power > decimal_exponent_limit)
        power = decimal_exponent_limit;
    if (power < -decimal_exponent_limit)
        power = -decimal_exponent_limit;
    return decimal_to_float(digits, kept, static_cast<long>(power), negative);
}
