// The hook entries the patched host code calls, with the host's registers.
#pragma once

#include <cstdint>

extern "C" {
// In place of the host's list-building call: the call, its folder walk
// answered by the module, then the tag catalogue.
void list_built_entry();
// In place of the host's index increment: runs the track advance.
void advance_entry();
// After the host's per-frame call: polls the hot keys and follows the
// track the host plays.
void frame_entry();

// What the two replaced calls led to (the host's routines, or another
// plugin's hooks in front of them); set before the calls are redirected.
extern std::uintptr_t list_building_target;
extern std::uintptr_t per_frame_target;

// The game's list built again through the module's own path, as at
// start-up (list_built_entry), and the game's routine that frees its list:
// called from the module's code, every register kept around them.
void build_list_again();
void free_game_list();

// In the executable's import slot of the stream volume call (stdcall, as
// the call it stands in for): passes each call on, once, to what the slot
// held, the volume levelled for the MP3 player's stream.
std::uint32_t __stdcall stream_volume_entry(std::uint32_t stream, std::int32_t volume);
// What the slot held: the call itself, or another plugin's hook in front of
// it; set before the slot is taken.
extern std::uintptr_t stream_volume_target;
}
