/*
 * Builds one JSON object in a caller's buffer by appending pieces through a small cursor, Out.
 * write_now_playing_json sets up the cursor and writes the keys in a fixed order; the helper for
 * each value kind writes its key first, then the value. Text is decoded to code points and encoded
 * again, so malformed input becomes U+FFFD instead of reaching the output. Running out of room is
 * noted in the cursor and looked at once, at the end. Nothing is kept between calls.
 */
#include "playback/now_playing_json.h"

#include <cstring>

#include "text/utf.h"

namespace {

struct Out {
    char* at;
    char* end;
    // Sticky: once a piece did not fit it stays set, and the whole document counts as failed.
    bool short_room;
    bool first_key;
};

// A piece goes in whole or not at all. A shorter piece after a refused one may still be copied, so
// the bytes mean nothing once short_room is set.
void put(Out& o, const char* bytes, std::size_t count) {
    if (static_cast<std::size_t>(o.end - o.at) < count) {
        o.short_room = true;
        return;
    }
    std::memcpy(o.at, bytes, count);
    o.at += count;
}

void put(Out& o, const char* text) {
    put(o, text, std::strlen(text));
}

void put_code(Out& o, std::uint32_t c) {
    char bytes[8];
    std::size_t count;
    if (c < 0x20) {
        static const char hex[] = "0123456789abcdef";
        std::memcpy(bytes, "\\u00", 4);
        bytes[4] = hex[c >> 4];
        bytes[5] = hex[c & 15];
        count = 6;
    } else if (c == '"' || c == '\\') {
        bytes[0] = '\\';
        bytes[1] = static_cast<char>(c);
        count = 2;
    } else {
        count = put_utf8_code(c, bytes);
    }
    put(o, bytes, count);
}

// Writes the comma that separates this key from the value before it, so values never write one
// themselves. The key is not escaped and must need no escaping.
void put_key(Out& o, const char* key) {
    put(o, o.first_key ? "\"" : ",\"");
    o.first_key = false;
    put(o, key);
    put(o, "\":");
}

void put_null(Out& o, const char* key) {
    put_key(o, key);
    put(o, "null");
}

void put_string(Out& o, const char* key, TextSpan<std::uint16_t> text) {
    if (text.length == 0)
        return put_null(o, key);
    put_key(o, key);
    put(o, "\"");
    for (std::size_t i = 0; i < text.length;)
        put_code(o, next_utf16_code(text.units, text.length, i));
    put(o, "\"");
}

// The character at bytes[i] of well-formed UTF-8, stepping i past it; a
// byte that starts none is U+FFFD and steps one.
std::uint32_t next_utf8_code(const std::uint8_t* bytes, std::size_t count, std::size_t& i) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    std::size_t more;
    std::uint32_t c;
    // The smallest code that needs this many bytes. A smaller one is an overlong form: E0 80 80
    // decodes to 0, below 0x800, and is refused.
    std::uint32_t least;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3, c = b & 0x07, least = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The lead byte and its followers need more + 1 bytes; this keeps a sequence cut off by the
    // end of the text from being read past it.
    if (count - i <= more) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k <= more; ++k) {
        if ((bytes[i + k] & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so a valid character right after a broken sequence is
            // still read.
            ++i;
            return 0xFFFD;
        }
        c = c << 6 | (bytes[i + k] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || is_surrogate(c)) {
        ++i;
        return 0xFFFD;
    }
    i += more + 1;
    return c;
}

void put_string(Out& o, const char* key, TextSpan<char> text) {
    if (text.length == 0)
        return put_null(o, key);
    put_key(o, key);
    put(o, "\"");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.units);
    for (std::size_t i = 0; i < text.length;)
        put_code(o, next_utf8_code(bytes, text.length, i));
    put(o, "\"");
}

void put_number(Out& o, const char* key, std::int64_t n) {
    put_key(o, key);
    char digits[24];
    std::size_t count = 0;
    const bool negative = n < 0;
    // Negating as unsigned also works for the lowest int64, whose positive value does not fit the
    // signed type.
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    // Digits come lowest first, so they fill the buffer from its end; do-while gives zero its one
    // digit.
    do {
        digits[sizeof digits - ++count] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative)
        digits[sizeof digits - ++count] = '-';
    put(o, digits + sizeof digits - count, count);
}

void put_bool(Out& o, const char* key, bool value) {
    put_key(o, key);
    put(o, value ? "true" : "false");
}

void put_time(Out& o, const char* key, std::int64_t ms) {
    put_key(o, key);
    char text[iso_time_size];
    write_iso_time(ms, text);
    put(o, "\"");
    // write_iso_time adds no terminating zero, so the length must be passed.
    put(o, text, sizeof text);
    put(o, "\"");
}

// The gain as a JSON number: gain_text's sign, digits and point, without a
// leading "+" (which JSON does not take) or the unit; null for anything else.
void put_gain(Out& o, TextSpan<std::uint16_t> gain) {
    char number[16];
    std::size_t count = 0;
    // "+3.5 dB" becomes 3.5 and "-6.2 dB" becomes -6.2.
    std::size_t i = gain.length > 0 && (gain.units[0] == '+' || gain.units[0] == '-') ? 1 : 0;
    if (i == 1 && gain.units[0] == '-')
        number[count++] = '-';
    bool digits = false;
    bool point = false;
    for (; i < gain.length && count < sizeof number; ++i) {
        const std::uint16_t c = gain.units[i];
        if (c >= '0' && c <= '9') {
            // JSON takes no leading zero.
            if (digits && !point && number[count - 1] == '0' &&
                (count == 1 || number[count - 2] == '-'))
                break;
            digits = true;
        } else if (c == '.' && digits && !point) {
            point = true;
        } else {
            break;
        }
        number[count++] = static_cast<char>(c);
    }
    // The number must have a digit, not end in a point, and be followed by a space or the end of
    // the text. The digits test comes first, since number may be empty.
    if (!digits || number[count - 1] == '.' || (i < gain.length && gain.units[i] != ' '))
        return put_null(o, "gain_db");
    put_key(o, "gain_db");
    put(o, number, count);
}

// The keys after playing, written as null when there is no track. They must stay the same keys, in
// the same order, as the has_track branch of write_now_playing_json writes.
constexpr const char* track_keys[] = {
    "artist",  "title",     "album",       "year",       "track",      "file",
    "path",    "length_ms", "position_ms", "started_at", "updated_at", "gain_db",
    "shuffle", "index",     "count",       "text",       "cover",      "cover_file"};

} // namespace

void write_iso_time(std::int64_t ms, char (&out)[iso_time_size]) {
    // Days from 1970 to 0000-03-01 and to 10000-01-01, which bound the year.
    constexpr std::int64_t day_ms = 86400000;
    constexpr std::int64_t first_ms = -62167219200000; // 0000-01-01T00:00:00.000Z
    constexpr std::int64_t after_ms = 253402300800000; // 10000-01-01T00:00:00.000Z
    if (ms < first_ms)
        ms = first_ms;
    if (ms >= after_ms)
        ms = after_ms - 1;
    std::int64_t days = ms / day_ms;
    std::int64_t in_day = ms % day_ms;
    // Division rounds toward zero, so times before 1970 are moved to the day before: -1 ms becomes
    // day -1 with 86399999 ms, which is 1969-12-31T23:59:59.999Z.
    if (in_day < 0) {
        in_day += day_ms;
        --days;
    }
    // Days to a civil date, counting eras of 400 years from 0000-03-01.
    const std::int64_t z = days + 719468;
    // Rounds down for negative z too: 0000-01-01 has z = -60, which is era -1, day 146037 of it.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters only on an era's final
    // day: 146096 gives year 399, not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, which puts the leap day at the end of the year. Day 0 of 1970
    // has doy 306, so mp 10, day 1, January; January and February then add one to the year.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const std::int64_t parts[] = {
        year, month, day, in_day / 3600000, in_day / 60000 % 60, in_day / 1000 % 60, in_day % 1000};
    const int widths[] = {4, 2, 2, 2, 2, 2, 3};
    const char after[] = "--T::.Z";
    std::size_t at = 0;
    for (std::size_t p = 0; p < 7; ++p) {
        std::int64_t v = parts[p];
        // Fills each field from its last digit, with leading zeros. The widths add up to 17 and
        // the separators to 7, exactly iso_time_size.
        for (int k = widths[p] - 1; k >= 0; --k) {
            out[at + static_cast<std::size_t>(k)] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        at += static_cast<std::size_t>(widths[p]);
        out[at++] = after[p];
    }
}

std::size_t now_playing_json_room(const NowPlayingFields& f) {
    // Each unit or byte of text at most 6 bytes escaped; the keys, numbers
    // and times within the rest.
    const std::size_t units = f.artist.length + f.title.length + f.album.length + f.year.length +
                              f.track.length + f.file.length + f.path.length + f.text.length +
                              f.cover_file.length;
    // A control character is the worst case, one unit giving 6 bytes. The gain is not counted
    // because put_gain writes at most 16 bytes of it. A new text field must be added to the sum.
    return 6 * units + 640;
}

std::size_t write_now_playing_json(const NowPlayingFields& f, char* out, std::size_t room) {
    Out o{out, out + room, false, true};
    put(o, "{");
    put_bool(o, "playing", f.playing);
    if (!f.has_track) {
        for (const char* key : track_keys)
            put_null(o, key);
    } else {
        put_string(o, "artist", f.artist);
        put_string(o, "title", f.title);
        put_string(o, "album", f.album);
        put_string(o, "year", f.year);
        put_string(o, "track", f.track);
        put_string(o, "file", f.file);
        put_string(o, "path", f.path);
        if (f.length_ms == 0)
            put_null(o, "length_ms");
        else
            put_number(o, "length_ms", f.length_ms);
        put_number(o, "position_ms", f.position_ms);
        put_time(o, "started_at", f.updated_at_ms - f.position_ms);
        put_time(o, "updated_at", f.updated_at_ms);
        put_gain(o, f.gain);
        put_bool(o, "shuffle", f.shuffle);
        // Widened before the addition, so the highest index does not wrap to 0.
        put_number(o, "index", static_cast<std::int64_t>(f.index) + 1);
        put_number(o, "count", f.count);
        put_string(o, "text", f.text);
        // Indexed by CoverSource, so the order must follow the enum. The values carry their own
        // quotes, as put writes them raw; none is handled before the lookup because its entry is
        // null.
        static const char* const covers[] = {nullptr, "\"embedded\"", "\"folder\""};
        put_key(o, "cover");
        put(o, f.cover == CoverSource::none ? "null" : covers[static_cast<int>(f.cover)]);
        put_string(o, "cover_file", f.cover_file);
    }
    put(o, "}\n");
    return o.short_room ? 0 : static_cast<std::size_t>(o.at - out);
}
