/*
 * Checks two title layout calculations, comparing floats by their bits where the last digit
 * matters, so a result one rounding step off fails.
 */
#include "module/layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

std::uint32_t bits(float value) {
    std::uint32_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

float from_bits(std::uint32_t value) {
    float out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

TEST(TitleLayout, ZeroFontSizeBecomesTheDefault) {
    // These bits are 0.6f. Negative zero compares equal to zero and gets the default too, while
    // other negative sizes pass through.
    EXPECT_EQ(bits(title_font_size(0.0f)), 0x3F19999Au);
    EXPECT_EQ(bits(title_font_size(-0.0f)), 0x3F19999Au);
    EXPECT_EQ(title_font_size(1.25f), 1.25f);
    EXPECT_EQ(title_font_size(-2.0f), -2.0f);
}

// The pairs follow twice the size minus 0.2. A size of 0 is used as it is here, giving -0.2, not
// replaced by the default.
TEST(TitleLayout, MiddleValueIsRoundedOnce) {
    struct Case {
        std::uint32_t font_size;
        std::uint32_t middle;
    };
    const Case cases[] = {
        {0x3F19999A, 0x3F800000}, // 0.6 -> exactly 1.0
        {0x3F000000, 0x3F4CCCCD}, // 0.5 -> 0.8
        {0x3F800000, 0x3FE66666}, // 1 -> 1.8
        {0x00000000, 0xBE4CCCCD}, // 0 -> -0.2
        {0x3E4CCCCD, 0x3E4CCCCD}, // 0.2 -> 0.2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bits(title_middle_value(from_bits(c.font_size))), c.middle)
            << std::hex << "font size bits 0x" << c.font_size;
    }
}

} // namespace
