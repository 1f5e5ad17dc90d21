// Decimal digits and a power of ten, rounded once to single precision.
#pragma once

#include <cstddef>

// The value of digits[0, count) (decimal digits, count at most
// decimal_digits_room) times ten to power, negated when negative, rounded to
// the nearest single-precision number, ties to even; past the largest one
// it is infinite, and below half the smallest one zero.
inline constexpr std::size_t decimal_digits_room = 128;
float decimal_to_float(const char* digits, std::size_t count, long power, bool negative);
