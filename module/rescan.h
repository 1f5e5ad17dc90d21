// The rescan key: the MP3 list built again while the game runs.
#pragma once

// Once a frame, after the keys: pressed, whether the rescan key acted. On
// the station the notice "Rescanning the library..." shows in the frame
// that sees the key and the list is built in the next, so that the player
// sees why the game stops for a moment; away from it the list is built at
// once. A press while a rescan waits for its frame does nothing.
//
// The rescan: the game's list freed by the game's own routine and built
// again through the module's list-build path, the playing stream's handle
// kept, each track's start and the MP3 station's length summed as the
// game's start-up does, the playing track kept by its path, and the notice
// "Library: 1,204 tracks (+12, -3)" (tracks added and gone, by path).
void rescan_frame(bool pressed);
