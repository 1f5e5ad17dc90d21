// The one-time set-up at the loader's attach notice.
#pragma once

#include <windows.h>

// Reads the settings and, on the 1.0 executable only, shows the banner, sets
// the title layout and redirects the three host events into the module.
void start_up();

// The title's layout values from the settings, into the host.
void set_title_layout();

// With show_always the host's countdown of the title's showing is patched
// out, so that the title stays; without it the host's own code is back.
void set_title_countdown();

// Where tunebridge.log goes: beside the settings file. False when the path
// does not fit.
bool log_path(wchar_t (&path)[MAX_PATH]);

// With levelling on or a volume key bound, the module takes the game's
// import slot of the stream volume call, once; the log says why not when it
// cannot. A reload that binds a volume key takes it then.
void take_stream_volume_call();
