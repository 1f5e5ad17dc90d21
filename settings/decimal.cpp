#include "settings/decimal.h"

#include <cstdint>
#include <cstring>

namespace {

// Enough 32-bit limbs for the digits scaled up to the largest finite value,
// or for the digits shifted against the power of ten that divides them.
constexpr std::size_t limb_count = 24;

// Past these the result is infinite or zero whatever the digits.
constexpr long largest_power_of_finite = 39;
constexpr long smallest_power_of_nonzero = -46;

// Single precision: 24 significant bits, exponents from -126 (below that
// subnormal, down to 2^-149) to 127.
constexpr int significant_bits = 24;
constexpr int smallest_exponent = -126;
constexpr int lowest_bit_exponent = -149;
constexpr int largest_exponent = 127;

struct Big {
    std::uint32_t limb[limb_count] = {}; // least significant first
};

void multiply_add(Big& big, std::uint32_t factor, std::uint32_t add) {
    std::uint64_t carry = add;
    for (std::uint32_t& limb : big.limb) {
        const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(product);
        carry = product >> 32;
    }
}

void multiply_by_power_of_ten(Big& big, long power) {
    for (; power >= 9; power -= 9)
        multiply_add(big, 1000000000u, 0);
    for (; power > 0; --power)
        multiply_add(big, 10u, 0);
}

int bit_length(const Big& big) {
    for (int i = static_cast<int>(limb_count) - 1; i >= 0; --i) {
        if (big.limb[i] != 0) {
            int bits = 32;
            while ((big.limb[i] >> (bits - 1) & 1) == 0)
                --bits;
            return i * 32 + bits;
        }
    }
    return 0;
}

bool bit_at(const Big& big, int bit) {
    return bit >= 0 && (big.limb[bit / 32] >> (bit % 32) & 1) != 0;
}

// True when a bit below bit is set.
bool any_bit_below(const Big& big, int bit) {
    for (int i = 0; i < bit; ++i) {
        if (bit_at(big, i))
            return true;
    }
    return false;
}

Big shifted_left(const Big& big, int shift) {
    Big out;
    for (int bit = bit_length(big) - 1; bit >= 0; --bit) {
        if (bit_at(big, bit))
            out.limb[(bit + shift) / 32] |= 1u << ((bit + shift) % 32);
    }
    return out;
}

bool at_least(const Big& a, const Big& b) {
    for (int i = static_cast<int>(limb_count) - 1; i >= 0; --i) {
        if (a.limb[i] != b.limb[i])
            return a.limb[i] > b.limb[i];
    }
    return true;
}

void subtract(Big& a, const Big& b) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < limb_count; ++i) {
        const std::uint64_t difference = static_cast<std::uint64_t>(a.limb[i]) - b.limb[i] - borrow;
        a.limb[i] = static_cast<std::uint32_t>(difference);
        borrow = difference >> 63;
    }
}

float from_bits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// value times two to scale, the bits below its lowest ones making
// sticky, rounded to a single's bits (its sign aside).
std::uint32_t rounded_bits(const Big& value, int scale, bool sticky) {
    const int length = bit_length(value);
    const int top_exponent = length - 1 + scale;
    if (top_exponent > largest_exponent)
        return 0x7F800000u;
    // Below the normal range the lowest bit kept is 2^-149.
    const int kept = top_exponent >= smallest_exponent ? significant_bits
                                                       : top_exponent - lowest_bit_exponent + 1;
    if (kept < 0)
        return 0;
    const int dropped = length - kept; // the bits of value below what is kept
    std::uint32_t mantissa = 0;
    for (int bit = length - 1; bit >= dropped && bit >= 0; --bit)
        mantissa = mantissa << 1 | (bit_at(value, bit) ? 1u : 0u);
    if (dropped < 0)
        mantissa <<= -dropped;
    const bool guard = bit_at(value, dropped - 1);
    const bool below = sticky || any_bit_below(value, dropped - 1);
    if (guard && (below || (mantissa & 1) != 0))
        ++mantissa;
    int exponent = top_exponent;
    if (kept == significant_bits && mantissa == 1u << significant_bits) {
        mantissa >>= 1;
        ++exponent;
    }
    if (exponent > largest_exponent)
        return 0x7F800000u;
    if (kept < significant_bits || (mantissa >> (significant_bits - 1)) == 0)
        // Subnormal, or rounded up to the smallest normal: the mantissa's
        // bits are the single's own.
        return mantissa;
    return static_cast<std::uint32_t>(exponent + largest_exponent) << 23 | (mantissa & 0x7FFFFFu);
}

} // namespace

float decimal_to_float(const char* digits, std::size_t count, long power, bool negative) {
    const std::uint32_t sign = negative ? 0x80000000u : 0;
    Big value;
    for (std::size_t i = 0; i < count; ++i)
        multiply_add(value, 10u, static_cast<std::uint32_t>(digits[i] - '0'));
    if (bit_length(value) == 0)
        return from_bits(sign);
    // Where the leading digit stands: 10^(magnitude - 1) <= value < 10^magnitude.
    std::size_t leading = 0;
    while (digits[leading] == '0')
        ++leading;
    const long magnitude = power + static_cast<long>(count - leading);
    if (magnitude > largest_power_of_finite + 1)
        return from_bits(sign | 0x7F800000u);
    if (magnitude < smallest_power_of_nonzero)
        return from_bits(sign);
    if (power >= 0) {
        multiply_by_power_of_ten(value, power);
        return from_bits(sign | rounded_bits(value, 0, false));
    }
    // value / 10^-power: a quotient of more bits than a single keeps, by
    // shifting and subtracting, and whether anything remained.
    Big divisor;
    divisor.limb[0] = 1;
    multiply_by_power_of_ten(divisor, -power);
    constexpr int quotient_bits = significant_bits + 3;
    int shift = bit_length(divisor) - bit_length(value) + quotient_bits;
    if (shift < 0)
        shift = 0;
    Big remainder = shifted_left(value, shift);
    Big quotient;
    for (int bit = bit_length(remainder) - bit_length(divisor); bit >= 0; --bit) {
        const Big part = shifted_left(divisor, bit);
        if (at_least(remainder, part)) {
            subtract(remainder, part);
            quotient.limb[bit / 32] |= 1u << (bit % 32);
        }
    }
    return from_bits(sign | rounded_bits(quotient, -shift, bit_length(remainder) != 0));
}
