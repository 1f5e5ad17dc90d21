// A run of text, as the rooms hand fields to one another.
#pragma once

#include <cstddef>

// A run of text units (narrow characters or UTF-16 units), not terminated.
template <typename Unit>
struct TextSpan {
    const Unit* units;
    std::size_t length;
};
