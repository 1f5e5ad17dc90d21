// resume 1: the MP3 station carries on where the last game left it, by
// tunebridge.resume beside the settings file.
#pragma once

// After the game's first list build (its start-up): reads the file and,
// when it names this MP3 folder and a track of the list with a position
// inside it, holds the station there until its first tune-in. The log says
// which, or why not, in one line. After a later build (a rescan) while the
// station is still held, the point is found again in the new list.
void resume_after_list_build();

// Once a frame: until the station's first tune-in, its position and tick as
// the file gave them; from then on, the file written anew when the track
// changes and when the game stores the station's position.
void follow_resume();
