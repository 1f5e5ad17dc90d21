#include "playback/shuffle_order.h"

void seed_shuffle_order(std::uint64_t) {}
