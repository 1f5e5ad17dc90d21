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
// track's level (none with levelling off) and the station's volume offset;
// for any other stream, while the player is away, or for an index outside
// the list, the volume as it is.
std::int32_t levelled_stream_volume(std::uint32_t stream, std::int32_t volume);

// After the host rebuilt its list: the tracks' levels are read anew.
void forget_track_levels();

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
