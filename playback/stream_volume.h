// The volume levelling of the MP3 player's stream: the volume each of the
// host's stream volume calls passes on, at the playing track's level and
// the volume keys' offset.
#pragma once

#include <cstdint>

#include "library/volume_level.h"

// The volume a call of the host's stream volume passes on: for the MP3
// player's stream while the player is active, the volume at the playing
// track's level and the offset; for any other stream, while the player is
// away, or for an index outside the list, the volume as it is.
std::int32_t levelled_stream_volume(std::uint32_t stream, std::int32_t volume);

// The station's volume offset of the volume keys (volume_level.h: whole
// decibels, volume_off_db for off); 0 dB at start-up. Setting it takes any
// number to a step (settled_volume_db).
std::int32_t station_volume_db();
void set_station_volume_db(std::int32_t db);

// Whether the volume keys changed the offset since the last asking; asking
// clears it. A value given to set_station_volume_db is no change.
bool take_station_volume_change();

// The volume keys: the offset one step up or down, and its words on screen.
void step_station_volume(bool up);
