// The hot keys: next, previous, shuffle and title, F5, F4, F3 and none unless
// the settings choose others.
#pragma once

// Runs once a host frame: acts on at most one key pressed since the last poll.
void poll_hot_keys();

// Moves the playing stream to 100 units before its end, so that the host's
// own end of track runs the advance.
void skip_current_track();
