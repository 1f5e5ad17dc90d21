/*
 * Turns the lines of a settings file into the fields of a Settings record and words the log's
 * notes about them. One table, setting_keys, drives it: a line is split into key and value, the
 * key is looked up, and the table's apply function parses the value into its field and reports
 * trouble in a LineVerdict. describe_settings_issue later turns that verdict, with the line, into
 * text. For a reload, the table's byte spans let keys be reset, compared and copied without
 * knowing their types: reload_base comes before the lines are applied, settle_reloaded_settings
 * after them.
 */
#include "settings/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings/ascii.h"
#include "settings/closest_name.h"
#include "settings/decimal.h"
#include "text/format.h"
#include "text/utf.h"

// The functions below work on the record they are handed, and none of them reaches for this one by
// name.
Settings settings = default_settings;

namespace {

// The longest significand kept. Further digits only decide rounding, which
// one sticky digit keeps: no point halfway between two floats has more than
// 113 significant digits.
constexpr std::size_t decimal_digits_kept = 120;
// Past this many powers of ten every double is already 0 or infinite.
constexpr long long decimal_exponent_limit = 100000;
// Past this a whole number is out of every range; reading stops growing it.
constexpr long long whole_number_ceiling = 1000000000000LL;

// Compares the characters directly, so neither the locale nor a char with a negative value
// matters, as they would with std::isspace.
bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A line end is no blank, so skipping blanks cannot leave the line.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Needs zero-terminated text: the zero is no white space and so stops the loop.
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

// The end of a line's text: its zero, or the line end before it.
const char* line_text_end(const char* text) {
    const char* end = text + std::strlen(text);
    // One line feed at the very end is dropped; one further in stays part of the text.
    if (end > text && end[-1] == '\n')
        --end;
    return end;
}

// A line's key and where its value starts: the key runs from the first
// character that is no space or tab to the next space, tab, "=" or line end;
// the value starts after the blanks behind it, one "=" and the blanks after
// that.
struct SplitLine {
    const char* key;
    std::size_t key_length;
    const char* value;
};

// The result points into line and copies nothing, so it lasts as long as line does. "  pos_y = 12"
// gives the key "pos_y" of length 5 and a value that starts at "12"; "pos_y 12" and "pos_y=12"
// give the same. A line that starts with "=" gives a key of length 0.
SplitLine split_line(const char* line) {
    const char* key = skip_blanks(line);
    const char* key_end = key;
    while (*key_end != '\0' && *key_end != '\n' && *key_end != '=' && !is_blank(*key_end))
        ++key_end;
    const char* value = skip_blanks(key_end);
    // One "=" is the separator; a second one belongs to the value, so "a == b" has the value "=
    // b".
    if (*value == '=')
        value = skip_blanks(value + 1);
    return {key, static_cast<std::size_t>(key_end - key), value};
}

bool is_blank_line(const char* line) {
    // An empty line counts as blank too, since the loop then finds nothing to object to.
    for (; *line != '\0'; ++line) {
        if (!is_white_space(*line))
            return false;
    }
    return true;
}

// "[name]", blanks aside: the section header of an INI file.
bool is_section_header(const char* line) {
    const char* begin = skip_blanks(line);
    const char* end = line_text_end(begin);
    while (end > begin && is_blank(end[-1]))
        --end;
    // "[]" passes, with its length of exactly 2. "[a] # note" does not, because its last character
    // is no bracket; it is then read as a key.
    return end - begin >= 2 && *begin == '[' && end[-1] == ']';
}

// A switch: a leading integer of 1, or on, true or yes turns it on; 0, off,
// false or no turns it off (any letter case); anything else changes nothing
// and is false. Of a word, only the first counts.
bool apply_switch(bool& flag, const char* text, std::size_t length) {
    // The sign is stepped over just to see whether a digit follows; leading_integer reads it again
    // from text. So "+1" is on and "-0" is off, while "-1" is refused. Text after the digits is
    // not looked at.
    const char* digits = text;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (is_digit(*digits)) {
        const std::int32_t number = leading_integer(text);
        if (number != 0 && number != 1)
            return false;
        flag = number == 1;
        return true;
    }
    // The word ends at the first blank or at length, so "on please" is judged as "on".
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

void switch_value(bool& flag, const char* value, std::size_t length, LineVerdict& verdict) {
    // apply_switch leaves the flag alone when it fails, so the flag still holds the value to name
    // as kept.
    if (!apply_switch(flag, value, length)) {
        verdict.problem = LineProblem::not_on_or_off;
        std::strcpy(verdict.kept, flag ? "on" : "off");
    }
}

// The parsers take no value whose words are not joined; only a value they
// did not take is asked why.
void key_value(KeyBinding& binding, const char* value, LineVerdict& verdict) {
    // On failure the binding is written out as the one kept, which counts on the parser leaving it
    // as it was.
    if (!parse_key_binding(value, binding)) {
        verdict.problem = binding_words_joined(value) ? LineProblem::not_a_key_name
                                                      : LineProblem::words_not_joined;
        // A suggestion is made for a wrong name alone. The note for words that are not joined has
        // no place for one.
        if (verdict.problem == LineProblem::not_a_key_name)
            suggest_key_binding(value, verdict.suggestion);
        write_key_binding(binding, verdict.kept);
    }
}

void pad_value(PadChord& chord, const char* value, LineVerdict& verdict) {
    if (!parse_pad_binding(value, chord)) {
        // Works as key_value does, with the pad's own parser, problem and suggestion.
        verdict.problem = binding_words_joined(value) ? LineProblem::not_a_pad_chord
                                                      : LineProblem::words_not_joined;
        if (verdict.problem == LineProblem::not_a_pad_chord)
            suggest_pad_binding(value, verdict.suggestion);
        write_pad_binding(chord, verdict.kept);
    }
}

void keep_number(float kept, LineProblem problem, LineVerdict& verdict) {
    verdict.problem = problem;
    // "%g" drops needless zeros, so a kept 12.0 reads "12" in the log. The cast spells out the
    // promotion a variadic call makes anyway.
    format_text(verdict.kept, sizeof verdict.kept, "%g", static_cast<double>(kept));
}

// The leading integer of a value, from white space, a sign and digits;
// false when no digit follows. A number past every range stops growing.
bool whole_number(const char* text, long long& number) {
    // The caller's number is written once a digit has been seen, so after false it must not be
    // read. Text behind the digits is ignored: "12.7" gives 12.
    const char* p = skip_white_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!is_digit(*p))
        return false;
    number = 0;
    for (; is_digit(*p); ++p) {
        // Growth stops once the number reaches the ceiling, so it stays at or below 9999999999999
        // and cannot overflow. The remaining digits are still passed over.
        if (number < whole_number_ceiling)
            number = number * 10 + (*p - '0');
    }
    if (negative)
        number = -number;
    return true;
}

void pos_y_value(float& pos_y, const char* value, LineVerdict& verdict) {
    long long number;
    if (!whole_number(value, number))
        keep_number(pos_y, LineProblem::not_a_number, verdict);
    else if (number < pos_y_least || number > pos_y_most)
        keep_number(pos_y, LineProblem::out_of_range, verdict);
    else
        pos_y = static_cast<float>(number);
}

void font_size_value(float& font_size, const char* value, LineVerdict& verdict) {
    bool found;
    const float size = leading_decimal(value, &found);
    if (!found)
        keep_number(font_size, LineProblem::not_a_number, verdict);
    else if (size != 0.0f && !(size >= font_size_least && size <= font_size_most))
        keep_number(font_size, LineProblem::out_of_range, verdict);
    else
        font_size = size;
}

std::size_t pos_y_range(char* out, std::size_t room) {
    // The text is built from the same constants as the check in pos_y_value, so the two cannot
    // drift apart.
    return format_text(out, room, "whole numbers from %d to %d", pos_y_least, pos_y_most);
}

std::size_t font_size_range(char* out, std::size_t room) {
    return format_text(out, room, "%g to %g, or 0 for the game's own size",
                       static_cast<double>(font_size_least), static_cast<double>(font_size_most));
}

void apply_directory(Settings& s, const char* folder, std::size_t length) {
    // Nothing is changed here, so the folder already in s stays. For "default" to mean the default
    // on a reload, reload_base has to put it there before the lines are applied.
    if (length == 0 || equals_folded(folder, length, "default"))
        return;
    set_directory(s, folder, length);
    // describe_waiting_setting prints the folder when this is set and the word default when it is
    // not.
    s.directory_set = true;
}

// A text value into a field of room characters; false for the word off or
// nothing, which leave the field empty.
// The rest of the field is zeroed, so that the same text is the same bytes.
bool apply_text(char* field, std::size_t room, const char* text, std::size_t length,
                const char* off) {
    // The cut leaves one byte for the zero: with a room of 4, "abcdef" is stored as "abc".
    if (length == 0 || equals_folded(text, length, off))
        length = 0;
    else if (length > room - 1)
        length = room - 1;
    std::memcpy(field, text, length);
    // At least one byte is left at this point, so this also writes the terminating zero; for a
    // length of 0 it clears the whole field.
    std::memset(field + length, 0, room - length);
    return length > 0;
}

bool utf8_text(const char* field) {
    // Judges the field as stored, after apply_text has cut and terminated it, so it has to run
    // after apply_text.
    return is_utf8_beyond_ascii(field, std::strlen(field));
}

// The fields of the record a key sets, which lie side by side: a reset or a
// comparison of the key takes these bytes.
struct FieldSpan {
    // Offset and size must fit in 16 bits; the casts in field would shorten larger ones without an
    // error.
    std::uint16_t begin;
    std::uint16_t size;
};
constexpr FieldSpan field(std::size_t begin, std::size_t size) {
    return {static_cast<std::uint16_t>(begin), static_cast<std::uint16_t>(size)};
}
// From the first field's start to the end of the last, a bool.
constexpr FieldSpan fields_to_bool(std::size_t first, std::size_t last) {
    // Takes in everything from first to the bool, so the members must be declared in that order
    // with nothing foreign between them. A text at offset 8 with its bool at 268 gives begin 8 and
    // size 268 + 1 - 8 = 261, for a bool of one byte.
    return field(first, last + sizeof(bool) - first);
}

// A value as the log's note of a key that waits for the next start names it.
using WaitingValue = void (*)(const Settings& s, char* out, std::size_t room);

// The keys of one kind apply and name their values alike, each in its own
// field.
template <bool Settings::*flag>
void switch_setting(Settings& s, const char* value, std::size_t length, LineVerdict& verdict) {
    // The member is a template argument, so each field gets a plain function of its own whose
    // address fits SettingKey::apply.
    switch_value(s.*flag, value, length, verdict);
}

template <KeyBinding Settings::*binding>
void key_setting(Settings& s, const char* value, std::size_t, LineVerdict& verdict) {
    // The length is not needed: the parser is given zero-terminated text, as apply_settings_line
    // prepares it.
    key_value(s.*binding, value, verdict);
}

template <PadChord Settings::*chord>
void pad_setting(Settings& s, const char* value, std::size_t, LineVerdict& verdict) {
    pad_value(s.*chord, value, verdict);
}

// A file the module writes, "none" for none, and whether its name is UTF-8.
using FileName = char[settings_line_room];
template <FileName Settings::*name, bool Settings::*utf8>
void file_setting(Settings& s, const char* value, std::size_t length, LineVerdict&) {
    // The result can be ignored, since an empty name already stands for no file. The verdict is
    // untouched too: a text value is not refused, merely cut to its room.
    apply_text(s.*name, sizeof(FileName), value, length, "none");
    s.*utf8 = utf8_text(s.*name);
}

template <bool Settings::*flag>
void switch_written(const Settings& s, char* out, std::size_t room) {
    format_text(out, room, "%s", s.*flag ? "on" : "off");
}

struct SettingKey {
    // LineVerdict::key points at this very string, and known_key finds the entry again by that
    // pointer.
    const char* name;
    // Must cover all that apply writes. A reset copies just these bytes, and a field left out
    // would keep its old value.
    FieldSpan fields;
    // The value, without its quotes, zero-terminated at length.
    void (*apply)(Settings& s, const char* value, std::size_t length, LineVerdict& verdict);
    // A number key's range, as the log words it; null for other keys.
    std::size_t (*range)(char* out, std::size_t room) = nullptr;
    // Set for a key whose new value waits for the next start.
    WaitingValue waiting = nullptr;
};

// Every key the file may set, and how its value is applied.
constexpr SettingKey setting_keys[] = {
    {"directory", fields_to_bool(offsetof(Settings, directory), offsetof(Settings, directory_set)),
     [](Settings& s, const char* v, std::size_t n, LineVerdict&) { apply_directory(s, v, n); },
     nullptr,
     [](const Settings& s, char* out, std::size_t room) {
         // The quotes go around the word default as well as around a folder.
         format_text(out, room, "\"%s\"", s.directory_set ? s.directory : "default");
     }},
    {"shuffle", field(offsetof(Settings, shuffle), sizeof(bool)),
     switch_setting<&Settings::shuffle>, nullptr, switch_written<&Settings::shuffle>},
    {"show_always", field(offsetof(Settings, show_always), sizeof(bool)),
     switch_setting<&Settings::show_always>},
    {"pos_y", field(offsetof(Settings, pos_y), sizeof(float)),
     [](Settings& s, const char* v, std::size_t, LineVerdict& r) { pos_y_value(s.pos_y, v, r); },
     pos_y_range},
    {"font_size", field(offsetof(Settings, font_size), sizeof(float)),
     [](Settings& s, const char* v, std::size_t, LineVerdict& r) {
         font_size_value(s.font_size, v, r);
     },
     font_size_range},
    {"unicode_titles", field(offsetof(Settings, unicode_titles), sizeof(bool)),
     switch_setting<&Settings::unicode_titles>},
    {"id3v2", field(offsetof(Settings, id3v2), sizeof(bool)), switch_setting<&Settings::id3v2>,
     nullptr, switch_written<&Settings::id3v2>},
    {"tidy_titles", field(offsetof(Settings, tidy_titles), sizeof(bool)),
     switch_setting<&Settings::tidy_titles>},
    {"shuffle_order", field(offsetof(Settings, shuffle_order), sizeof(bool)),
     switch_setting<&Settings::shuffle_order>, nullptr, switch_written<&Settings::shuffle_order>},
    {"key_next", field(offsetof(Settings, key_next), sizeof(KeyBinding)),
     key_setting<&Settings::key_next>},
    {"key_previous", field(offsetof(Settings, key_previous), sizeof(KeyBinding)),
     key_setting<&Settings::key_previous>},
    {"key_shuffle", field(offsetof(Settings, key_shuffle), sizeof(KeyBinding)),
     key_setting<&Settings::key_shuffle>},
    {"key_title", field(offsetof(Settings, key_title), sizeof(KeyBinding)),
     key_setting<&Settings::key_title>},
    {"key_reload", field(offsetof(Settings, key_reload), sizeof(KeyBinding)),
     key_setting<&Settings::key_reload>},
    {"key_rescan", field(offsetof(Settings, key_rescan), sizeof(KeyBinding)),
     key_setting<&Settings::key_rescan>},
    {"show_shuffle", field(offsetof(Settings, show_shuffle), sizeof(bool)),
     switch_setting<&Settings::show_shuffle>},
    {"show_banner", field(offsetof(Settings, show_banner), sizeof(bool)),
     switch_setting<&Settings::show_banner>},
    {"pad_next", field(offsetof(Settings, pad_next), sizeof(PadChord)),
     pad_setting<&Settings::pad_next>},
    {"pad_previous", field(offsetof(Settings, pad_previous), sizeof(PadChord)),
     pad_setting<&Settings::pad_previous>},
    {"pad_shuffle", field(offsetof(Settings, pad_shuffle), sizeof(PadChord)),
     pad_setting<&Settings::pad_shuffle>},
    {"pad_title", field(offsetof(Settings, pad_title), sizeof(PadChord)),
     pad_setting<&Settings::pad_title>},
    {"log", field(offsetof(Settings, log), sizeof(bool)), switch_setting<&Settings::log>},
    {"subfolders", field(offsetof(Settings, subfolders), sizeof(bool)),
     switch_setting<&Settings::subfolders>, nullptr, switch_written<&Settings::subfolders>},
    {"library_cache", field(offsetof(Settings, library_cache), sizeof(bool)),
     switch_setting<&Settings::library_cache>, nullptr, switch_written<&Settings::library_cache>},
    {"title_format",
     fields_to_bool(offsetof(Settings, title_format), offsetof(Settings, title_format_utf8)),
     [](Settings& s, const char* v, std::size_t n, LineVerdict&) {
         // False for "default" and for an empty value, which a line can give as a pair of quotes.
         // The UTF-8 flag comes second because it is read from the field stored here.
         s.title_format_set = apply_text(s.title_format, sizeof s.title_format, v, n, "default");
         s.title_format_utf8 = utf8_text(s.title_format);
     }},
    {"now_playing",
     fields_to_bool(offsetof(Settings, now_playing), offsetof(Settings, now_playing_utf8)),
     file_setting<&Settings::now_playing, &Settings::now_playing_utf8>},
    {"now_playing_json",
     fields_to_bool(offsetof(Settings, now_playing_json),
                    offsetof(Settings, now_playing_json_utf8)),
     file_setting<&Settings::now_playing_json, &Settings::now_playing_json_utf8>},
    {"cover_art",
     fields_to_bool(offsetof(Settings, cover_art), offsetof(Settings, cover_art_utf8)),
     file_setting<&Settings::cover_art, &Settings::cover_art_utf8>},
    {"replay_gain", field(offsetof(Settings, replay_gain), sizeof(ReplayGainMode)),
     [](Settings& s, const char* v, std::size_t n, LineVerdict& r) {
         apply_replay_gain_mode(s.replay_gain, v, n, r);
     },
     nullptr,
     [](const Settings& s, char* out, std::size_t room) {
         format_text(out, room, "%s", replay_gain_mode_name(s.replay_gain));
     }},
    {"replay_gain_preamp", field(offsetof(Settings, replay_gain_preamp), sizeof(std::int32_t)),
     [](Settings& s, const char* v, std::size_t n, LineVerdict& r) {
         apply_replay_gain_preamp(s.replay_gain_preamp, v, n, r);
     },
     nullptr,
     [](const Settings& s, char* out, std::size_t room) {
         // write_decibels is given no room, so it writes to a buffer of its own size first, and
         // the text then goes to out within the caller's room.
         char decibels[decibels_text_room];
         write_decibels(s.replay_gain_preamp, decibels);
         format_text(out, room, "%s", decibels);
     }},
    {"resume", field(offsetof(Settings, resume), sizeof(bool)), switch_setting<&Settings::resume>,
     nullptr, switch_written<&Settings::resume>},
    {"key_volume_up", field(offsetof(Settings, key_volume_up), sizeof(KeyBinding)),
     key_setting<&Settings::key_volume_up>},
    {"key_volume_down", field(offsetof(Settings, key_volume_down), sizeof(KeyBinding)),
     key_setting<&Settings::key_volume_down>},
    {"key_next_album", field(offsetof(Settings, key_next_album), sizeof(KeyBinding)),
     key_setting<&Settings::key_next_album>},
    {"key_previous_album", field(offsetof(Settings, key_previous_album), sizeof(KeyBinding)),
     key_setting<&Settings::key_previous_album>},
    {"pad_next_album", field(offsetof(Settings, pad_next_album), sizeof(PadChord)),
     pad_setting<&Settings::pad_next_album>},
    {"pad_previous_album", field(offsetof(Settings, pad_previous_album), sizeof(PadChord)),
     pad_setting<&Settings::pad_previous_album>},
};
// A key's index in the table is its place, the number the functions below take and the number of
// its bit in a SettingKeys. The count also serves as the answer "no key", so it must match the
// table exactly.
static_assert(sizeof setting_keys / sizeof *setting_keys == setting_key_count,
              "setting_key_count counts the known keys");
// reload_base resets this place by number; the assertion below stops the build if another key is
// moved to the front.
constexpr std::size_t directory_place = 0;
static_assert(setting_keys[directory_place].fields.begin == offsetof(Settings, directory),
              "the folder's key comes first");

const SettingKey* known_key(const char* name) {
    for (const SettingKey& known : setting_keys) {
        // Compares pointers, not text. That works for a name taken from this table, as verdict.key
        // is, and not for an equal string from elsewhere.
        if (known.name == name)
            return &known;
    }
    return nullptr;
}

// The first length bytes of text, or fewer so as not to end inside a UTF-8
// character.
int utf8_prefix(const char* text, std::size_t length, std::size_t most) {
    // most is the limit in bytes, and the result is an int because "%.*s" takes its precision as
    // one.
    if (length <= most)
        return static_cast<int>(length);
    std::size_t cut = most;
    // text[cut] is the first byte left out. If it has the form 10xxxxxx, the cut lies inside a
    // character, so it moves back to that character's first byte. With a limit of 40 and a
    // two-byte character at 39 and 40, the result is 39.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return static_cast<int>(cut);
}

// How much of a long line the log quotes.
constexpr std::size_t long_line_quoted = 40;

} // namespace

const char* closest_setting_key(const char* key, std::size_t length) {
    // Offers all table names as candidates. The result can be null, which describe_settings_issue
    // checks before it suggests a name.
    ClosestName closest(key, length);
    for (const SettingKey& known : setting_keys)
        closest.consider(known.name);
    return closest.best();
}

// Finds the value within the line, together with any text behind a closing quote that will not be
// read. Both are pointers into the line, neither copied nor terminated. Quotes are tried first; a
// value without a usable closing quote falls through to the unquoted rules.
SettingValue setting_value(const char* value) {
    const char* end = line_text_end(value);
    const char* begin = value;
    while (begin < end && is_blank(*begin))
        ++begin;
    if (begin < end && *begin == '"') {
        const char* first_quote = nullptr;
        // The closing quote is the first one with nothing but blanks, or a comment, behind it.
        // Quotes inside the value therefore need no escaping: "a "b" c" gives a "b" c. A # between
        // the quotes belongs to the value as well.
        for (const char* quote = begin + 1; quote < end; ++quote) {
            if (*quote != '"')
                continue;
            const char* rest = quote + 1;
            while (rest < end && is_blank(*rest))
                ++rest;
            if (rest == end || *rest == '#')
                return {begin + 1, static_cast<std::size_t>(quote - begin - 1), true, end, 0};
            // Remembered in case no quote qualifies: the value then ends at the first one, as in
            // "abc" def, which gives abc and leaves def unread.
            if (first_quote == nullptr)
                first_quote = quote;
        }
        if (first_quote != nullptr) {
            // What follows is not read: the log quotes it up to a comment.
            const char* rest = first_quote + 1;
            // Something other than a # is bound to follow the blanks, or the loop above would have
            // returned at this quote.
            while (rest < end && is_blank(*rest))
                ++rest;
            const char* rest_end = rest;
            // A # starts a comment only after a blank. Looking one character back is fine even at
            // the start of rest, since the quote lies before it.
            while (rest_end < end && !(*rest_end == '#' && is_blank(rest_end[-1])))
                ++rest_end;
            while (rest_end > rest && is_blank(rest_end[-1]))
                --rest_end;
            return {begin + 1, static_cast<std::size_t>(first_quote - begin - 1), true, rest,
                    static_cast<std::size_t>(rest_end - rest)};
        }
    }
    // Also reached by an opening quote that has no partner, which then stays part of the value:
    // "abc without its end is four characters long.
    const char* text_end = end;
    for (const char* c = begin; c < end; ++c) {
        // A # inside a word is kept, so "a#b # c" gives a#b.
        if (*c == '#' && (c == begin || is_blank(c[-1]))) {
            text_end = c;
            break;
        }
    }
    while (text_end > begin && is_blank(text_end[-1]))
        --text_end;
    return {begin, static_cast<std::size_t>(text_end - begin), false, end, 0};
}

const char* setting_key_name(std::size_t place) {
    // The place is not checked and must be below setting_key_count.
    return setting_keys[place].name;
}

// Tells which key a line names without looking at its value, so a line whose value is refused
// still counts as naming its key. It skips the same lines as apply_settings_line and has to stay
// in step with it. setting_key_count means no key.
std::size_t line_setting_key(const char* line) {
    if (line[0] == '#' || is_blank_line(line) || is_section_header(line))
        return setting_key_count;
    const SplitLine split = split_line(line);
    for (std::size_t place = 0; place < setting_key_count; ++place) {
        if (equals_folded(split.key, split.key_length, setting_keys[place].name))
            return place;
    }
    return setting_key_count;
}

void reset_setting(Settings& s, std::size_t place, const Settings& defaults) {
    const FieldSpan fields = setting_keys[place].fields;
    // Copies raw bytes, which needs a Settings that can be copied that way. A text and its flags
    // lie in one span, so they are reset together.
    std::memcpy(reinterpret_cast<char*>(&s) + fields.begin,
                reinterpret_cast<const char*>(&defaults) + fields.begin, fields.size);
}

bool waits_for_next_start(std::size_t place) {
    // The waiting function doubles as the mark, so a key is made to wait by giving it one in the
    // table.
    return setting_keys[place].waiting != nullptr;
}

void reload_base(Settings& s, const Settings& defaults) {
    // The folder alone goes back beforehand. The other keys keep their present values while the
    // lines are read, so a refused value leaves what was in use; those the file does not name are
    // reset afterwards.
    reset_setting(s, directory_place, defaults);
}

void reset_settings_not_named(Settings& s, SettingKeys named, const Settings& defaults) {
    for (std::size_t place = 0; place < setting_key_count; ++place) {
        // Bit n stands for the key at place n. With named at 5, bits 0 and 2, directory and
        // show_always are kept and all others take their defaults.
        if ((named >> place & 1) == 0)
            reset_setting(s, place, defaults);
    }
}

SettingKeys settle_reloaded_settings(Settings& s, SettingKeys named, const Settings& defaults,
                                     const Settings& started) {
    // Comes before the comparison, because a key taken out of the file falls back to its default,
    // and that may differ from the value at the start too.
    reset_settings_not_named(s, named, defaults);
    SettingKeys changed = 0;
    for (std::size_t place = 0; place < setting_key_count; ++place) {
        const FieldSpan fields = setting_keys[place].fields;
        // The bytes are compared, not the meaning. This is why set_directory zeroes the rest of
        // its field: stale bytes behind an equal folder would show up as a change.
        if (waits_for_next_start(place) &&
            std::memcmp(reinterpret_cast<const char*>(&s) + fields.begin,
                        reinterpret_cast<const char*>(&started) + fields.begin, fields.size) != 0)
            changed |= SettingKeys{1} << place;
    }
    // One bit for each waiting key whose value differs from the one in started;
    // describe_waiting_setting can word each of them.
    return changed;
}

// Puts the running values back over new ones that must wait. The comparison in
// settle_reloaded_settings has to be made first, as the new values are gone from s afterwards.
void keep_waiting_settings(Settings& s, const Settings& running) {
    for (std::size_t place = 0; place < setting_key_count; ++place) {
        const FieldSpan fields = setting_keys[place].fields;
        if (waits_for_next_start(place))
            std::memcpy(reinterpret_cast<char*>(&s) + fields.begin,
                        reinterpret_cast<const char*>(&running) + fields.begin, fields.size);
    }
}

std::size_t describe_waiting_setting(const Settings& s, std::size_t place, char* out,
                                     std::size_t room) {
    const SettingKey& key = setting_keys[place];
    // Two more than a line's room, for the quotes put around a folder.
    char value[settings_line_room + 2];
    // Called without a null check, so place must be one for which waits_for_next_start is true.
    key.waiting(s, value, sizeof value);
    return format_text(out, room, "%s %s takes effect at the next start", key.name, value);
}

LineVerdict apply_settings_line(Settings& s, const char* line) {
    LineVerdict verdict;
    // A # makes a comment only as the first character. Behind blanks it is read as a key, and
    // describe_settings_issue has a note for that.
    if (line[0] == '#' || is_blank_line(line))
        return verdict;
    // Must come before the split, which would take "[name]" for an unknown key.
    if (is_section_header(line)) {
        verdict.problem = LineProblem::section_header;
        return verdict;
    }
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
    // Set before the value is looked at, so every later problem can name the key as the table
    // spells it, whatever the letter case in the file.
    verdict.key = found->name;
    const SettingValue value = setting_value(split.value);
    // A quoted empty value is a value and goes on to apply. An unquoted one, as in "shuffle = #
    // note", is none.
    if (value.length == 0 && !value.quoted) {
        verdict.problem = LineProblem::no_value;
        return verdict;
    }
    // Kept as an offset, not a pointer, because describe_settings_issue applies it to its own copy
    // of the line.
    verdict.value_at = static_cast<std::size_t>(value.text - line);
    verdict.value_length = value.length;
    char text[settings_line_room];
    // The value lies inside the line with more text behind it, and the parsers need a zero at its
    // end, so they get a copy, cut to fit the buffer.
    const std::size_t length = value.length < sizeof text ? value.length : sizeof text - 1;
    std::memcpy(text, value.text, length);
    text[length] = '\0';
    found->apply(s, text, length, verdict);
    // The value has been applied by now, and the note concerns just the rest. A problem with the
    // value itself goes first, since a verdict holds one problem. The position is moved to the
    // unread text, which the log then quotes.
    if (verdict.problem == LineProblem::none && value.ignored_length > 0) {
        verdict.problem = LineProblem::text_after_quote;
        verdict.value_at = static_cast<std::size_t>(value.ignored - line);
        verdict.value_length = value.ignored_length;
    }
    return verdict;
}

std::size_t describe_settings_issue(const SettingsIssue& issue, char* out, std::size_t room) {
    // The last lines write a zero to out[0], which needs at least one byte.
    if (room == 0)
        return 0;
    // The line without its line end, and nothing in it that would break the
    // log's own lines.
    char line[settings_line_room];
    // One character is written for each one read, so the verdict's offsets into the original line
    // hold for this copy too.
    std::size_t length = 0;
    for (const char* c = issue.line; *c != '\0' && length < sizeof line - 1; ++c) {
        if (*c == '\n' && c[1] == '\0')
            break;
        // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative and
        // turning into "?".
        line[length++] = static_cast<unsigned char>(*c) < 0x20 && *c != '\t' ? '?' : *c;
    }
    line[length] = '\0';
    const LineVerdict& verdict = issue.verdict;
    // The copy may be shorter than the line, so both numbers are held to it. With a length of 10
    // and a value at 14, the value starts at 10 and has length 0, which quotes nothing.
    const std::size_t value_at = verdict.value_at < length ? verdict.value_at : length;
    const char* value = line + value_at;
    const int value_length = static_cast<int>(
        verdict.value_length < length - value_at ? verdict.value_length : length - value_at);
    const unsigned number = issue.line_number;

    switch (verdict.problem) {
    case LineProblem::no_such_setting:
        if (verdict.closest != nullptr)
            return format_text(out, room, "line %u: \"%s\": no such setting (did you mean %s?)",
                               number, line, verdict.closest);
        // A # at the very start would have been skipped as a comment, so this one has blanks
        // before it.
        if (split_line(line).key[0] == '#')
            return format_text(
                out, room,
                "line %u: \"%s\": no such setting (a comment has its # first on the line)", number,
                line);
        return format_text(out, room, "line %u: \"%s\": no such setting", number, line);
    case LineProblem::no_value:
        return format_text(out, room, "line %u: \"%s\": no value", number, line);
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
        // Empty unless one of the suggest functions filled it in, which happens for key names and
        // pad chords alone within this file.
        if (verdict.suggestion[0] != '\0')
            return format_text(
                out, room, "line %u: %s \"%.*s\" is not %s (did you mean %s?); %s kept", number,
                verdict.key, value_length, value, wanted, verdict.suggestion, verdict.kept);
        return format_text(out, room, "line %u: %s \"%.*s\" is not %s; %s kept", number,
                           verdict.key, value_length, value, wanted, verdict.kept);
    }
    case LineProblem::words_not_joined:
        return format_text(out, room, "line %u: %s \"%.*s\" has words not joined by +; %s kept",
                           number, verdict.key, value_length, value, verdict.kept);
    case LineProblem::not_a_number:
    case LineProblem::out_of_range: {
        // Starts empty, so the note stays well formed should the key have no range function.
        char range[64] = "";
        const SettingKey* key = known_key(verdict.key);
        if (key != nullptr && key->range != nullptr)
            key->range(range, sizeof range);
        return format_text(out, room, "line %u: %s \"%.*s\" is %s (%s); %s kept", number,
                           verdict.key, value_length, value,
                           verdict.problem == LineProblem::not_a_number ? "not a number"
                                                                        : "out of range",
                           range, verdict.kept);
    }
    case LineProblem::text_after_quote:
        return format_text(
            out, room,
            "line %u: %s: \"%.*s\" after the closing quote is not read (a comment starts with #)",
            number, verdict.key, value_length, value);
    case LineProblem::section_header:
        return format_text(out, room,
                           "line %u: \"%s\": section headers are not needed; this one and any "
                           "others are skipped",
                           number, line);
    case LineProblem::too_long:
        // The line is cut at a whole character, so the log's text does not end in half a UTF-8
        // sequence before the dots.
        return format_text(out, room,
                           "line %u: \"%.*s...\": longer than %u characters, so the whole line is "
                           "ignored",
                           number, utf8_prefix(line, length, long_line_quoted), line,
                           static_cast<unsigned>(settings_line_most));
    case LineProblem::holds_nul:
        return format_text(out, room,
                           "line %u: \"%s\": holds a NUL byte (shown as ?), so the whole line is "
                           "ignored",
                           number, line);
    case LineProblem::none:
        break;
    }
    // With no problem the caller gets an empty string and the length 0.
    out[0] = '\0';
    return 0;
}

void set_directory(Settings& s, const char* folder, std::size_t length) {
    // Leaves two bytes, one for a separator that may be added and one for the zero.
    if (length > directory_room - 2)
        length = directory_room - 2;
    // memmove rather than memcpy, so that folder may be s.directory itself.
    std::memmove(s.directory, folder, length);
    // Either slash at the end will do; otherwise a backslash is added, so "C:\Music" grows from 8
    // characters to 9. An empty folder stays empty instead of becoming the root.
    if (length > 0 && folder[length - 1] != '\\' && folder[length - 1] != '/')
        s.directory[length++] = '\\';
    // The rest is zeroed, so that the same folder is the same bytes.
    std::memset(s.directory + length, 0, directory_room - length);
}

// Gives 0 when no digit follows, which a caller cannot tell from a written 0; apply_switch checks
// for a digit beforehand. Text behind the digits is ignored.
std::int32_t leading_integer(const char* text) {
    const char* p = skip_white_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Unsigned, so that a value past 32 bits wraps as the format allows.
    std::uint32_t value = 0;
    for (; is_digit(*p); ++p)
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    // Negated while unsigned, where every value has a result. 4294967295 comes out as -1, and
    // -4294967295 as 1.
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

// Splits the number into a digit string and a power of ten and leaves the rounding to
// decimal_to_float. "12.50e1" gives the digits 1250, scale 2 and exponent 1, so the power is 2 - 4
// + 1 = -1, and 1250 times ten to the -1 is 125. Text behind the number is ignored.
float leading_decimal(const char* text, bool* found) {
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
    // Leading zeros are not stored; those behind the point lower the scale instead. "0.005" stores
    // the digit 5 with scale -2, giving the power -2 - 1 + 0 = -3.
    auto add_digit = [&](char d, bool in_fraction) {
        any_digit = true;
        if (kept == 0 && d == '0') {
            if (in_fraction)
                --scale;
            return;
        }
        // Counted for digits that no longer fit as well, so a very long whole number keeps its
        // size though not all its digits.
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
    // found may be null for a caller that does not ask. A point alone, or a sign alone, has no
    // digit and gives 0 with found false.
    if (found != nullptr)
        *found = any_digit;
    if (!any_digit)
        return 0.0f;

    long long exponent = 0;
    // Takes d as well as e for the exponent. A letter with no digits behind it leaves the exponent
    // at 0, so "5em" is 5.
    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
        const char* q = p + 1;
        bool exponent_negative = false;
        if (*q == '+' || *q == '-')
            exponent_negative = *q++ == '-';
        for (; is_digit(*q); ++q) {
            // Stops growing at the limit, so a long run of digits cannot overflow; the value is
            // then at most 999999, and the power is clamped below.
            if (exponent < decimal_exponent_limit)
                exponent = exponent * 10 + (*q - '0');
        }
        if (exponent_negative)
            exponent = -exponent;
    }

    // All digits were zeros, so the exponent does not matter, and the digit string is empty. The
    // sign is kept.
    if (kept == 0)
        return negative ? -0.0f : 0.0f;
    // The sticky digit: it puts the value just above the digits kept, so a seeming tie rounds up
    // as it should. The buffer has one byte spare for it, and it must be added before power is
    // worked out from kept.
    if (dropped_nonzero)
        digits[kept++] = '1';

    // Moves the point from before the first digit to behind the last. The clamps below bring the
    // result into the range of a 32-bit long, which the cast needs on Windows.
    long long power = scale - static_cast<long long>(kept) + exponent;
    if (power > decimal_exponent_limit)
        power = decimal_exponent_limit;
    if (power < -decimal_exponent_limit)
        power = -decimal_exponent_limit;
    return decimal_to_float(digits, kept, static_cast<long>(power), negative);
}
