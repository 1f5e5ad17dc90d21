// Shuffle as a music player does it: rounds in which every track plays once,
// and a history to step back through.
#pragma once

#include <cstdint>

// Seeds the generator the rounds are drawn from.
void seed_shuffle_order(std::uint64_t seed);
