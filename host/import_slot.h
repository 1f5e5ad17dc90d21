// The game's calls of system functions through its import table, which the
// module may answer itself for a while: the slot is found at run time, in
// whatever executable this is, not at a fixed address.
#pragma once

#include <cstdint>

// The slot of the executable's import table through which its calls of dll's
// function name go; null when it imports no such function (or its import
// table cannot be read).
std::uintptr_t* executable_import_slot(const char* dll, const char* name);

// Puts value into the slot, whose page the loader may have left read-only,
// and hands back what it held: the system's function, or another plugin's
// hook in front of it. 0, with nothing written, when it cannot be written.
std::uintptr_t swap_import_slot(std::uintptr_t* slot, std::uintptr_t value);
