#include "settings/settings.h"

#include "settings/ascii.h"

namespace {

struct PadButton {
    const char* name;
    PadChord bit;
};

// XInput's button bits; the triggers take the two bits above them.
constexpr PadButton pad_button_names[] = {
    {"dpadup", 0x0001}, {"dpaddown", 0x0002}, {"dpadleft", 0x0004}, {"dpadright", 0x0008},
    {"start", 0x0010},  {"back", 0x0020},     {"ls", 0x0040},       {"rs", 0x0080},
    {"lb", 0x0100},     {"rb", 0x0200},       {"a", 0x1000},        {"b", 0x2000},
    {"x", 0x4000},      {"y", 0x8000},        {"lt", 0x10000},      {"rt", 0x20000},
};

constexpr unsigned most_buttons_in_a_chord = 3;

PadChord pad_button(const char* name, std::size_t length) {
    for (const PadButton& button : pad_button_names) {
        if (equals_folded(name, length, button.name))
            return button.bit;
    }
    return 0;
}

} // namespace

bool parse_pad_binding(const char* value, PadChord& out) {
    const char* end = value;
    while (!ends_word(*end))
        ++end;
    if (equals_folded(value, static_cast<std::size_t>(end - value), "none")) {
        out = 0;
        return true;
    }
    PadChord chord = 0;
    unsigned names = 0;
    for (const char* name = value;; ++names) {
        const char* name_end = name;
        while (name_end != end && *name_end != '+')
            ++name_end;
        const PadChord bit = pad_button(name, static_cast<std::size_t>(name_end - name));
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
