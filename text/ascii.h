// ASCII letter case, for text of any unit: only A to Z fold, so that the
// bytes of a code page never match a word by accident of a locale.
#pragma once

#include <cstddef>
#include <cstring>

template <typename Unit>
constexpr Unit fold_ascii(Unit c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Unit>(c - 'A' + 'a') : c;
}

// Whether units[0, length) end in the ASCII text end, in any letter case.
template <typename Unit>
bool ends_folded(const Unit* units, std::size_t length, const char* end) {
    const std::size_t n = std::strlen(end);
    if (length < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (fold_ascii(units[length - n + i]) != static_cast<Unit>(fold_ascii(end[i])))
            return false;
    }
    return true;
}
