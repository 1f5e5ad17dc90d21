// The game's open, measure and close of each file of its list build
// (_AIL_open_stream@12, _AIL_stream_ms_position@12 and _AIL_close_stream@4
// of mss32.dll, called through the executable's import table), answered by
// the module from the library cache while the list-building routine runs;
// and the routine's OutputDebugStringA, a line a file, answered with nothing.
#pragma once

// Finds the executable's import slots, once at start-up; false when it
// lacks one of the three stream calls: the game then opens every file.
bool find_stream_slots();

// Just before the list-building routine, with library_cache on: the slots
// take the module's answers, all three or none.
void start_answering_streams();
// Right after it, whatever it did: the slots get back what they held.
void stop_answering_streams();
