// The settings file's words are ASCII: only A to Z fold, so that bytes of the
// file's code page never match a key or a name by accident of a locale.
#pragma once

#include <cstddef>
#include <cstring>

#include "text/ascii.h"

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// True when the first length characters of text start with the lower-case
// word in any letter case.
inline bool starts_folded(const char* text, std::size_t length, const char* word) {
    const std::size_t word_length = std::strlen(word);
    if (word_length > length)
        return false;
    for (std::size_t i = 0; i < word_length; ++i) {
        if (fold_ascii(text[i]) != word[i])
            return false;
    }
    return true;
}

// True when text[0, length) equals the lower-case word in any letter case.
inline bool equals_folded(const char* text, std::size_t length, const char* word) {
    return std::strlen(word) == length && starts_folded(text, length, word);
}
