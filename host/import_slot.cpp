/*
 * Walks the running executable's PE headers to its import slot, then swaps the pointer held there.
 * Taking and giving back work as a pair through one AnsweredSlot: the take saves the displaced
 * pointer in next, and the give-back restores it or sets behind_hook, which steers the next take.
 */
#include "host/import_slot.h"

#include <windows.h>

#include "host/import_table.h"
#include "host/patch.h"

std::uintptr_t* executable_import_slot(const char* dll, const char* name) {
    const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
    if (base == 0 || !is_readable(base, sizeof(IMAGE_DOS_HEADER)))
        return nullptr;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const std::uintptr_t nt = base + static_cast<std::uint32_t>(dos->e_lfanew);
    // Nothing at nt is read until the DOS magic matches and that range proves readable.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || !is_readable(nt, sizeof(IMAGE_NT_HEADERS32)))
        return nullptr;
    const std::size_t size = reinterpret_cast<const IMAGE_NT_HEADERS32*>(nt)->OptionalHeader.SizeOfImage;
    if (!is_readable(base, size))
        return nullptr;
    // A table that keeps no names is searched for the function's address.
    std::uint32_t bound = 0;
    // GetModuleHandleA loads nothing, so for a DLL not yet loaded bound stays 0 and no address is
    // searched for.
    if (const HMODULE library = GetModuleHandleA(dll))
        bound = static_cast<std::uint32_t>(
            reinterpret_cast<std::uintptr_t>(GetProcAddress(library, name)));
    const std::optional<std::size_t> offset =
        find_import_slot(reinterpret_cast<const std::uint8_t*>(base), size, dll, name, bound);
    return offset ? reinterpret_cast<std::uintptr_t*>(base + *offset) : nullptr;
}

std::uintptr_t swap_import_slot(std::uintptr_t* slot, std::uintptr_t value) {
    const std::uintptr_t previous = *slot;
    return patch_bytes(reinterpret_cast<std::uintptr_t>(slot), &value, sizeof value) ? previous : 0;
}

bool take_import_slot(AnsweredSlot& s) {
    const std::uintptr_t held = *s.slot;
    // With behind_hook set, a slot holding next again means the hook is gone, so this falls
    // through and puts the answer in front.
    if (held == s.answer || (s.behind_hook && held != s.next))
        return true;
    const std::uintptr_t previous = swap_import_slot(s.slot, s.answer);
    if (previous == 0)
        return false;
    // Stored only after the write succeeded, so a failed take leaves the record unchanged.
    s.next = previous;
    s.behind_hook = false;
    return true;
}

bool give_back_import_slot(AnsweredSlot& s) {
    if (*s.slot == s.answer) {
        // Unwritable now, the answer stays in front: it passes calls on.
        swap_import_slot(s.slot, s.next);
        return false;
    }
    // True once per hook: later calls find the flag set until a take clears it.
    const bool found_now = !s.behind_hook;
    s.behind_hook = true;
    return found_now;
}
