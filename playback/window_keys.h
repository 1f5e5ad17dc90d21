// The keys as the game's own window is told them: its window procedure taken
// over at the first frame, every message passed on to the one that was
// there.
#pragma once

#include "playback/presses.h"

// Takes over the procedure of the game's window. False, with a line in the
// log, where the host holds no window of this process, or one of another
// thread than the caller's, or the procedure cannot be taken: the keys are
// then polled.
bool take_over_game_window();

// What the window has been told since it was taken over.
KeyMessages& window_keys();

// Gives the window the procedure it had, unless another has taken its place
// since (another plugin's, which goes on calling the module's).
void give_back_game_window();
