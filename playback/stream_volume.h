// The volume levelling of the MP3 player's stream: each track's level, read
// from its file when the track is first needed, and the volume each of the
// host's stream volume calls passes on.
#pragma once

#include <cstdint>

#include "playback/volume_level.h"

// The level of the track at index of the host's list, for the settings'
// mode and preamp. The file is read once (one open, every source) the first
// time a track is asked for after a list build; after that its level is
// kept. Null for an index outside the list.
const TrackLevel* track_level_at(std::uint32_t index);

// The volume a call of the host's stream volume passes on: for the MP3
// player's stream while the player is active, the volume at the playing
// track's level; for any other stream, while the player is away, or for an
// index outside the list, the volume as it is.
std::int32_t levelled_stream_volume(std::uint32_t stream, std::int32_t volume);

// After the host rebuilt its list: the tracks' levels are read anew.
void forget_track_levels();
