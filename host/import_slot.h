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

// A slot the module answers again and again (around each list build): its
// answer put in front of what the slot holds, and taken out after.
//
// Another plugin that hooks the slot while the answer is in it keeps the
// answer as its original, and goes on calling it for good. The answer then
// stays where it is, behind that hook, and is not put in front again: in
// front, it would pass calls on to the hook, which leads back to the answer,
// with no end. So the answer is in any chain once, and always passes calls
// on to the same place. Should the hook be taken away, leaving in the slot
// what the answer passed on to, the answer goes in front again.
struct AnsweredSlot {
    std::uintptr_t* slot;  // null: not found
    std::uintptr_t answer; // the module's function
    std::uintptr_t next;   // where the answer passes on what it does not answer
    bool behind_hook;      // another plugin's hook in front of the answer calls it
};

// Makes the answer reachable through the slot: put in front of what it holds,
// unless it is there already or behind another plugin's hook. False, with
// nothing changed, when the slot cannot be written.
bool take_import_slot(AnsweredSlot& s);

// Takes the answer out of the front of the slot, putting back what was there
// before it; a hook another plugin has put there since stays, and the answer
// with it, behind. Only after a take that returned true. True when such a
// hook is found now for the first time.
bool give_back_import_slot(AnsweredSlot& s);
