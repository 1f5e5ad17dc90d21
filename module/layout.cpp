#include "module/layout.h"

#include <cstdint>
#include <cstring>

namespace {

float float_from_bits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

float title_font_size(float configured) {
    return configured == 0.0f ? float_from_bits(0x3F19999A) : configured;
}

float title_middle_value(float font_size) {
    // Two floats differ by an amount a double holds exactly, so the only
    // rounding is the one to single precision.
    const double subtrahend = float_from_bits(0x3E4CCCCD);
    return static_cast<float>(2.0 * static_cast<double>(font_size) - subtrahend);
}
