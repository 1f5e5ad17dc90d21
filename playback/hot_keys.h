// The hot keys and the pad: next, previous, shuffle, title, reload, the
// station's volume, albums and rescan; F5, F4, F3 and none unless the
// settings choose others.
#pragma once

#include <cstdint>

// Runs once a host frame: looks at every key and pad button in use, and
// takes at most one action pressed in the game since the last look. The
// keys come from the game's window messages (its procedure is taken over at
// the first frame), or from queries where that cannot be.
void poll_hot_keys();

// Whether the reload key acted in this frame's poll; the module above reads
// the settings file again then. Asking clears it.
bool take_reload_request();

// Whether the rescan key acted in this frame's poll, on the station or away
// from it (the only key looked at there); the module above builds the MP3
// list again then. Asking clears it.
bool take_rescan_request();

// Moves the playing stream to 100 units before its end, so that the host's
// own end of track runs the advance.
void skip_current_track();

// How far the playing stream has played, in its units (milliseconds), as the
// host's stream query tells it.
std::int32_t playing_stream_position();
