// ASCII letter case, for text of any unit: only A to Z fold, so that the
// bytes of a code page never match a word by accident of a locale.
#pragma once

template <typename Unit>
constexpr Unit fold_ascii(Unit c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Unit>(c - 'A' + 'a') : c;
}
