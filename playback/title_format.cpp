/*
 * Turns a user's title format into text and tells what looks mistaken in such a format.
 * format_title walks the format once, writing fields named between "%" signs and taking back a
 * bracketed part when a field directly in it is empty. check_title_format walks it by the same
 * rules but writes no title, collecting findings that describe_title_format_check then words one
 * at a time. The two walks must stay in step, or the findings would not match the titles shown.
 */
#include "playback/title_format.h"

#include <cstring>

#include "settings/closest_name.h"
#include "text/ascii.h"
#include "text/format.h"

namespace {

enum class Field : std::uint8_t {
    artist,
    title,
    album,
    year,
    track,
    length,
    file,
    index,
    count,
    gain
};

struct FieldName {
    const char* name;
    Field field;
};

// The formatter, the check and the closest-name search all read this table. Names are compared
// with folded units, so they must be spelled in the case fold_ascii gives.
constexpr FieldName field_names[] = {
    {"artist", Field::artist}, {"title", Field::title}, {"album", Field::album},
    {"year", Field::year},     {"track", Field::track}, {"length", Field::length},
    {"file", Field::file},     {"index", Field::index}, {"count", Field::count},
    {"gain", Field::gain},
};

// The field named between the "%" at format[at] and the next "%"; false when
// no known name closes there. consumed then covers both "%".
bool match_field(TextSpan<std::uint16_t> format, std::size_t at, Field& field,
                 std::size_t& consumed) {
    for (const FieldName& known : field_names) {
        const std::size_t length = std::strlen(known.name);
        // The length test comes first, so the closing "%" is never read past the end. For
        // "%title%" the name is 5 long, so 7 units must be left, and the one at offset 6 must be
        // "%".
        if (format.length - at < length + 2 || format.units[at + 1 + length] != '%')
            continue;
        std::size_t k = 0;
        while (k < length && fold_ascii(format.units[at + 1 + k]) == known.name[k])
            ++k;
        if (k == length) {
            field = known.field;
            consumed = length + 2;
            return true;
        }
    }
    return false;
}

bool is_name_unit(std::uint16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the name between the "%" at format[at] and the next "%"
// when it looks like a field's (ASCII letters, digits and "_", a letter
// among them, no longer than title_field_name_most); 0 otherwise.
std::size_t unknown_field_name(TextSpan<std::uint16_t> format, std::size_t at) {
    bool letter = false;
    for (std::size_t k = at + 1; k < format.length; ++k) {
        const std::uint16_t c = format.units[k];
        if (c == '%') {
            const std::size_t length = k - at - 1;
            // The demand for a letter keeps text such as "%50%" from being reported as a misspelt
            // field.
            return letter && length <= title_field_name_most ? length : 0;
        }
        if (!is_name_unit(c))
            return 0;
        letter = letter || (fold_ascii(c) >= 'a' && fold_ascii(c) <= 'z');
    }
    return 0;
}

// Writes what fits and goes on counting what does not, so length_ may exceed room_. room must be
// at least 1 for the closing zero.
class Writer {
public:
    Writer(std::uint16_t* out, std::size_t room) : out_(out), room_(room) {}

    void put(std::uint16_t unit) {
        // The last unit of the room is kept for the zero: a room of 8 takes 7 units of text.
        if (length_ + 1 < room_)
            out_[length_] = unit;
        ++length_;
    }
    void put(TextSpan<std::uint16_t> text) {
        for (std::size_t i = 0; i < text.length; ++i)
            put(text.units[i]);
    }
    // Decimal digits, at least width of them.
    void put_number(std::uint32_t value, int width = 1) {
        // Ten digits hold the largest 32-bit value, 4294967295; a width above 10 would overrun
        // them. Digits are collected lowest first and put in reverse, so 7 at width 2 is stored as
        // "7", "0" and comes out as "07".
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (; count < width; ++count)
            digits[count] = '0';
        while (count > 0)
            put(static_cast<std::uint16_t>(digits[--count]));
    }
    // Counts what did not fit too, so that a hidden part rewinds to where it
    // began whatever was cut.
    std::size_t length() const { return length_; }
    // With a room of 4, "ab[ - %album%]" and an empty album count to 5 while only 3 units are
    // stored. Rewinding to 2 makes finish end the text right after "ab".
    void rewind(std::size_t length) { length_ = length; }
    std::size_t finish() {
        const std::size_t kept = length_ < room_ ? length_ : room_ - 1;
        out_[kept] = 0;
        return kept;
    }

private:
    std::uint16_t* out_;
    std::size_t room_;
    std::size_t length_ = 0;
};

// Writes the field; false when it is empty.
bool put_field(Writer& w, Field field, const TitleFields& f) {
    // A blank text is still put before false is returned: outside any part its padding stays in
    // the title, inside one the rewind removes it.
    switch (field) {
    case Field::artist:
        w.put(f.artist);
        return !is_blank(f.artist);
    case Field::title: {
        // The file name stands in for a blank title, so this field is empty only when both are
        // blank.
        const TextSpan<std::uint16_t> title = is_blank(f.title) ? f.file : f.title;
        w.put(title);
        return !is_blank(title);
    }
    case Field::album:
        w.put(f.album);
        return !is_blank(f.album);
    case Field::year:
        w.put(f.year);
        return !is_blank(f.year);
    case Field::file:
        w.put(f.file);
        return !is_blank(f.file);
    case Field::gain:
        w.put(f.gain);
        return !is_blank(f.gain);
    case Field::track:
        if (f.track == 0)
            return false;
        w.put_number(f.track);
        return true;
    case Field::length: {
        if (f.length_ms == 0)
            return false;
        // Part seconds are dropped. 225999 ms gives 225 s and "3:45"; 3725000 ms gives 3725 s, so
        // 1 hour, 62 % 60 = 2 minutes and 5 seconds: "1:02:05".
        const std::uint32_t seconds = f.length_ms / 1000;
        const std::uint32_t hours = seconds / 3600;
        if (hours > 0) {
            w.put_number(hours);
            w.put(':');
            w.put_number(seconds / 60 % 60, 2);
        } else {
            w.put_number(seconds / 60);
        }
        w.put(':');
        w.put_number(seconds % 60, 2);
        return true;
    }
    case Field::index:
        // index counts from 0 and is shown from 1. This field and the count never report empty, so
        // they never hide a part.
        w.put_number(f.index + 1);
        return true;
    case Field::count:
        w.put_number(f.count);
        return true;
    }
    return false;
}

// start is the writer's length at the part's "[", where hiding it rewinds to. shown begins true
// and is cleared by an empty field.
struct Part {
    std::size_t start;
    bool shown;
};

} // namespace

// True for an empty text too, as the loop then finds nothing to object to.
bool is_blank(TextSpan<std::uint16_t> text) {
    for (std::size_t i = 0; i < text.length; ++i) {
        if (text.units[i] != ' ' && text.units[i] != 0)
            return false;
    }
    return true;
}

std::size_t format_title(std::uint16_t* out, std::size_t room, TextSpan<std::uint16_t> format,
                         const TitleFields& fields) {
    Writer w(out, room);
    Part parts[title_format_depth];
    std::size_t open = 0;
    // Hiding a part takes back everything written since its "[", inner parts included. The part
    // around it keeps its own shown, so an empty field in "[a[%year%]]" removes only the inner
    // part.
    auto close = [&] {
        const Part part = parts[--open];
        if (!part.shown)
            w.rewind(part.start);
    };
    std::size_t i = 0;
    while (i < format.length) {
        const std::uint16_t c = format.units[i];
        if (c == '%') {
            Field field;
            std::size_t consumed;
            // Tested before the field names, so that "%%" is a literal "%" and its second sign
            // cannot open a field.
            if (i + 1 < format.length && format.units[i + 1] == '%') {
                w.put('%');
                i += 2;
            } else if (match_field(format, i, field, consumed)) {
                if (!put_field(w, field, fields) && open > 0)
                    parts[open - 1].shown = false;
                i += consumed;
            } else {
                // Only the "%" is consumed, so the next one can still open a field: "%foo%title%"
                // gives "%foo" and then the title.
                w.put('%');
                ++i;
            }
            continue;
        }
        ++i;
        // A "[" at full depth, and a "]" with no part open, fall through to the last branch and
        // are written as text.
        if (c == '[' && open < title_format_depth)
            parts[open++] = {w.length(), true};
        else if (c == ']' && open > 0)
            close();
        else
            w.put(c);
    }
    // The parts still open never closed: they show as they are.
    return w.finish();
}

TitleFormatCheck check_title_format(TextSpan<std::uint16_t> format) {
    TitleFormatCheck check{};
    bool any_field = false;
    std::size_t open = 0;
    std::size_t i = 0;
    while (i < format.length) {
        const std::uint16_t c = format.units[i];
        if (c == '%') {
            Field field;
            std::size_t consumed;
            if (i + 1 < format.length && format.units[i + 1] == '%') {
                i += 2;
                continue;
            }
            if (match_field(format, i, field, consumed)) {
                any_field = true;
                i += consumed;
                continue;
            }
            const std::size_t name = unknown_field_name(format, i);
            // Later unknown names are only counted; the first one is kept to be quoted. It takes
            // name + 3 chars, for the two "%" and the zero, so first_unknown must have room for
            // title_field_name_most + 3. The narrowing loses nothing, as unknown_field_name admits
            // ASCII alone.
            if (name > 0 && check.unknown_fields++ == 0) {
                char* typed = check.first_unknown;
                typed[0] = '%';
                for (std::size_t k = 0; k < name; ++k)
                    typed[1 + k] = static_cast<char>(format.units[i + 1 + k]);
                typed[1 + name] = '%';
                typed[2 + name] = '\0';
                ClosestName closest(typed + 1, name);
                for (const FieldName& known : field_names)
                    closest.consider(known.name);
                check.closest = closest.best();
            }
            // As the title reads it: the "%" is itself, and what follows is
            // read on.
            ++i;
            continue;
        }
        ++i;
        // The same depth limit as in format_title, so that brackets pair up here as they do in the
        // title.
        if (c == '[' && open < title_format_depth)
            ++open;
        else if (c == ']' && open > 0)
            --open;
        else if (c == ']')
            check.stray_close = true;
    }
    check.unclosed_part = open > 0;
    check.no_field = !any_field;
    return check;
}

std::size_t describe_title_format_check(const TitleFormatCheck& check, unsigned which, char* out,
                                        std::size_t room) {
    // which is lowered only by findings that are present, since && skips the decrement for the
    // others. With an unclosed part and no field, which 1 drops to 0 at the unclosed part, passes
    // the stray "]" untouched and picks the message about no field.
    if (check.unknown_fields > 0 && which-- == 0) {
        // The longest names in the table have 6 letters, which makes this text 25 characters and
        // its zero.
        char closest[40] = "";
        if (check.closest != nullptr)
            format_text(closest, sizeof closest, " (did you mean %%%s%%?)", check.closest);
        if (check.unknown_fields == 1)
            return format_text(out, room, "Title format: %s is not a field and shows as typed%s",
                               check.first_unknown, closest);
        return format_text(out, room,
                           "Title format: %s and %u more are not fields and show as typed%s",
                           check.first_unknown, check.unknown_fields - 1, closest);
    }
    if (check.unclosed_part && which-- == 0)
        return format_text(out, room,
                           "Title format: a \"[\" has no \"]\", so its part always shows");
    if (check.stray_close && which-- == 0)
        return format_text(out, room, "Title format: a \"]\" has no \"[\", so it shows as typed");
    if (check.no_field && which-- == 0)
        return format_text(out, room,
                           "Title format: no field such as %%title%%, so every track shows the "
                           "same text");
    // Reached when which is past the last finding: the text is empty and the result 0.
    if (room > 0)
        out[0] = '\0';
    return 0;
}
