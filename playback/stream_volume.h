// The volume levelling of the MP3 player's stream: the volume each of the
// host's stream volume calls passes on, at the playing track's level.
#pragma once

#include <cstdint>

#include "library/volume_level.h"

// The volume a call of the host's stream volume passes on: for the MP3
// player's stream while the player is active, the volume at the playing
// track's level; for any other stream, while the player is away, or for an
// index outside the list, the volume as it is.
std::int32_t levelled_stream_volume(std::uint32_t stream, std::int32_t volume);
