/*
 * Translates between the text of a pad setting and a chord, a set of button bits that may hold up
 * to three names joined by "+". Parsing and suggesting walk the joined word from one "+" to the
 * next and merge the bit of each name; suggesting also lets ClosestName replace an unknown name,
 * then has write_pad_binding spell the result. An empty chord means "none", and a false return
 * leaves the output as it was.
 */
#include "settings/settings.h"

#include <cstring>

#include "settings/ascii.h"
#include "settings/binding_words.h"
#include "settings/closest_name.h"

namespace {

struct PadButton {
    const char* name;
    const char* written;
    PadChord bit;
};

// XInput's button bits; the triggers take the two bits above them.
constexpr PadButton pad_button_names[] = {
    {"dpadup", "DPadUp", 0x0001},       {"dpaddown", "DPadDown", 0x0002},
    {"dpadleft", "DPadLeft", 0x0004},   {"dpadright", "DPadRight", 0x0008},
    {"start", "Start", 0x0010},         {"back", "Back", 0x0020},
    {"ls", "LS", 0x0040},               {"rs", "RS", 0x0080},
    {"lb", "LB", 0x0100},               {"rb", "RB", 0x0200},
    {"a", "A", 0x1000},                 {"b", "B", 0x2000},
    {"x", "X", 0x4000},                 {"y", "Y", 0x8000},
    {"lt", "LT", 0x10000},              {"rt", "RT", 0x20000},
};

constexpr unsigned most_buttons_in_a_chord = 3;

// 0 means no such button, which is also the answer for the empty name left by a stray "+", as in
// "LB+".
PadChord pad_button(const char* name, std::size_t length) {
    for (const PadButton& button : pad_button_names) {
        if (equals_folded(name, length, button.name))
            return button.bit;
    }
    return 0;
}

} // namespace

bool parse_pad_binding(const char* value, PadChord& out) {
    char word[binding_word_room];
    const std::size_t word_length = join_binding_words(value, word, sizeof word);
    if (word_length == sizeof word)
        return false;
    const char* end = word + word_length;
    if (equals_folded(word, word_length, "none")) {
        out = 0;
        return true;
    }
    PadChord chord = 0;
    unsigned names = 0;
    for (const char* name = word;; ++names) {
        const char* name_end = name;
        while (name_end != end && *name_end != '+')
            ++name_end;
        const PadChord bit = pad_button(name, static_cast<std::size_t>(name_end - name));
        // names counts those already merged, so a fourth is refused even when it repeats a button.
        // "LB+RT" passes with 0x100 | 0x20000 = 0x20100.
        if (bit == 0 || names == most_buttons_in_a_chord)
            return false;
        chord |= bit;
        if (name_end == end)
            break;
        name = name_end + 1;
    }
    out = chord;
    return true;
}

bool suggest_pad_binding(const char* value, char (&out)[key_binding_text_room]) {
    char word[binding_word_room];
    const std::size_t word_length = join_binding_words(value, word, sizeof word);
    if (word_length == sizeof word)
        return false;
    const char* const end = word + word_length;
    PadChord chord = 0;
    bool mended = false;
    unsigned names = 0;
    for (const char* name = word;; ++names) {
        const char* name_end = name;
        while (name_end != end && *name_end != '+')
            ++name_end;
        const std::size_t length = static_cast<std::size_t>(name_end - name);
        PadChord bit = pad_button(name, length);
        if (bit == 0) {
            // By length, the one- and two-letter names allow no step, so only the D-pad names,
            // "start" and "back" can be suggested: "strat" gives Start, while "lq" gives nothing.
            ClosestName closest(name, length, NameReach::by_length);
            for (const PadButton& button : pad_button_names)
                closest.consider(button.name);
            // "none" in a chord was meant as it stands.
            if (closest.best() == nullptr || equals_folded(name, length, "none"))
                return false;
            bit = pad_button(closest.best(), std::strlen(closest.best()));
            mended = true;
        }
        if (names == most_buttons_in_a_chord)
            return false;
        chord |= bit;
        if (name_end == end)
            break;
        name = name_end + 1;
    }
    // A chord whose names were all known needs no suggestion.
    if (!mended)
        return false;
    write_pad_binding(chord, out);
    return true;
}

void write_pad_binding(PadChord chord, char (&out)[key_binding_text_room]) {
    std::strcpy(out, chord == 0 ? "none" : "");
    // Buttons come out in table order, not as typed: "Back+DPadRigth" is mended to 0x20 | 0x08 and
    // written "DPadRight+Back". The longest chord of three, "DPadDown+DPadLeft+DPadRight", takes
    // 27 characters and a zero.
    for (const PadButton& button : pad_button_names) {
        if ((chord & button.bit) == 0)
            continue;
        if (out[0] != '\0')
            std::strcat(out, "+");
        std::strcat(out, button.written);
    }
}
