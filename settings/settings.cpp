#include "settings/settings.h"

#include <cstdlib>
#include <cstring>

#include "settings/ascii.h"

Settings settings = default_settings;

namespace {

// The longest significand handed to strtof. Further digits only decide
// rounding, which one sticky digit keeps: no point halfway between two
// floats has more than 113 significant digits.
constexpr std::size_t decimal_digits_kept = 120;
// Past this many powers of ten every double is already 0 or infinite.
constexpr long long decimal_exponent_limit = 100000;

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

const char* skip_white_space(const char* text) {
    while (is_white_space(*text))
        ++text;
    return text;
}

void apply_directory(Settings& s, const char* value) {
    // In a well-formed line the value is the quoted folder and the line end:
    // the opening quote goes, and so do the closing quote and the LF.
    const char* folder = value + 1;
    std::size_t length = std::strlen(folder);
    if (length >= 2)
        length -= 2;
    if (equals_folded(folder, length, "default"))
        return;
    // A line from the reader always fits; a longer one made by a caller is cut.
    if (length > directory_room - 1)
        length = directory_room - 1;
    std::memcpy(s.directory, folder, length);
    s.directory[length] = '\0';
    s.directory_set = true;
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

// A switch is only ever turned on by the file: 1 sets it, anything else
// leaves it as it was.
void switch_on(bool& flag, const char* value) {
    if (leading_integer(value) == 1)
        flag = true;
}

struct SettingKey {
    const char* name;
    void (*apply)(Settings& s, const char* value);
};

// Every key the file may set, and how its value is applied.
constexpr SettingKey setting_keys[] = {
    {"directory", [](Settings& s, const char* v) { apply_directory(s, v); }},
    {"shuffle", [](Settings& s, const char* v) { switch_on(s.shuffle, v); }},
    {"show_always", [](Settings& s, const char* v) { switch_on(s.show_always, v); }},
    {"pos_y", [](Settings& s, const char* v) { s.pos_y = static_cast<float>(leading_integer(v)); }},
    {"font_size", [](Settings& s, const char* v) { s.font_size = leading_decimal(v); }},
    {"unicode_titles", [](Settings& s, const char* v) { switch_on(s.unicode_titles, v); }},
    {"id3v2", [](Settings& s, const char* v) { switch_on(s.id3v2, v); }},
    {"tidy_titles", [](Settings& s, const char* v) { switch_on(s.tidy_titles, v); }},
    {"shuffle_order", [](Settings& s, const char* v) { switch_on(s.shuffle_order, v); }},
    {"key_next", [](Settings& s, const char* v) { parse_key_binding(v, s.key_next); }},
    {"key_previous", [](Settings& s, const char* v) { parse_key_binding(v, s.key_previous); }},
    {"key_shuffle", [](Settings& s, const char* v) { parse_key_binding(v, s.key_shuffle); }},
    {"key_title", [](Settings& s, const char* v) { parse_key_binding(v, s.key_title); }},
    {"title_format",
     [](Settings& s, const char* v) {
         s.title_format_set = apply_text(s.title_format, sizeof s.title_format, v, "default");
     }},
    {"now_playing",
     [](Settings& s, const char* v) {
         apply_text(s.now_playing, sizeof s.now_playing, v, "none");
     }},
};

void complete_line(SettingsReader& reader) {
    reader.line[reader.length] = '\0';
    apply_settings_line(*reader.target, reader.line);
    reader.length = 0;
}

void take_char(SettingsReader& reader, char c) {
    reader.line[reader.length++] = c;
    if (c == '\n' || reader.length == settings_line_room - 1)
        complete_line(reader);
}

} // namespace

void apply_settings_line(Settings& s, const char* line) {
    if (line[0] == '#' || line[0] == '\0')
        return;
    const char* key = line;
    while (*key == ' ')
        ++key;
    const char* key_end = key;
    while (*key_end != ' ' && *key_end != '\0')
        ++key_end;
    if (key_end == key || *key_end == '\0')
        return;
    const char* value = key_end + 1;
    if (*value == '\0')
        return;

    const std::size_t key_length = static_cast<std::size_t>(key_end - key);
    for (const SettingKey& known : setting_keys) {
        if (equals_folded(key, key_length, known.name)) {
            known.apply(s, value);
            return;
        }
    }
}

std::size_t text_value(const char* value, const char*& begin) {
    const char* end = value + std::strlen(value);
    if (end > value && end[-1] == '\n')
        --end;
    while (value < end && (*value == ' ' || *value == '\t'))
        ++value;
    while (end > value && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    if (end - value >= 2 && *value == '"' && end[-1] == '"') {
        ++value;
        --end;
    }
    begin = value;
    return static_cast<std::size_t>(end - value);
}

SettingsReader start_settings_reader(Settings& target) {
    return SettingsReader{&target, {}, 0, false, false};
}

void feed_settings_reader(SettingsReader& reader, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && !reader.ended; ++i) {
        const char c = bytes[i];
        if (reader.pending_cr) {
            reader.pending_cr = false;
            if (c == '\n') {
                take_char(reader, '\n');
                continue;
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
}

void finish_settings_reader(SettingsReader& reader) {
    if (reader.pending_cr) {
        reader.pending_cr = false;
        take_char(reader, '\r');
    }
    if (reader.length > 0)
        complete_line(reader);
    reader.ended = true;
}

void apply_settings_text(Settings& s, const char* bytes, std::size_t count) {
    SettingsReader reader = start_settings_reader(s);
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

    // The number is rewritten as significant digits and a power of ten, so
    // strtof never sees a decimal point (whose character follows the locale)
    // nor any of the other forms it would accept, and a long run of digits
    // fits a small buffer.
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
    if (*p == '.') {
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

    // Sign, the digits, "e", the power's sign and digits, and the zero.
    char number[1 + sizeof digits + 2 + 20 + 1];
    std::size_t n = 0;
    if (negative)
        number[n++] = '-';
    std::memcpy(number + n, digits, kept);
    n += kept;
    number[n++] = 'e';
    if (power < 0) {
        number[n++] = '-';
        power = -power;
    }
    char reversed[20];
    std::size_t r = 0;
    do {
        reversed[r++] = static_cast<char>('0' + power % 10);
        power /= 10;
    } while (power > 0);
    while (r > 0)
        number[n++] = reversed[--r];
    number[n] = '\0';
    return std::strtof(number, nullptr);
}
