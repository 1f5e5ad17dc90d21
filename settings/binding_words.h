// The words of a key or pad value, joined by "+" with any blanks around it.
#pragma once

#include <cstddef>

#include "settings/settings.h"

// Blanks of a binding value: space, tab, CR, LF.
inline bool is_binding_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value (zero-terminated) as one word into out (room for the whole
// value and a zero): blanks at its ends and around each "+" dropped. Returns
// the word's length, or room when blanks part two words ("Back DPadRight")
// or the word does not fit.
inline std::size_t join_binding_words(const char* value, char* out, std::size_t room) {
    std::size_t length = 0;
    bool apart = false; // blanks since the last character kept
    for (const char* c = value; *c != '\0'; ++c) {
        if (is_binding_blank(*c)) {
            apart = length > 0;
            continue;
        }
        if ((apart && *c != '+' && out[length - 1] != '+') || length + 1 == room)
            return room;
        apart = false;
        out[length++] = *c;
    }
    out[length] = '\0';
    return length;
}

// Room for a value as one word: a settings line's value is shorter.
inline constexpr std::size_t binding_word_room = settings_line_room;
