// The module's imports, as the loader bound them.
#include "standin/standin.h"

#include <cstring>

namespace standin {

// Finds the slot where the loader put an imported function's address, and swaps it. import_slot
// searches the loaded module's 32-bit import table by DLL, then by function name; redirect_import
// writes through the slot found, which diverts only calls made through that table.
void* const* import_slot(HMODULE module, const char* dll, const char* name) {
    auto* base = reinterpret_cast<std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + entry->FirstThunk);
        // The two arrays run in step: the loader overwrote slots with addresses, so the names must
        // come from the other one.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An ordinal import carries a number, not an offset to a name.
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal))
                continue;
            const auto* import =
                reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(import->Name), name) == 0)
                return reinterpret_cast<void* const*>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// Passing the returned pointer back as replacement undoes the swap; null means nothing was
// written.
void* redirect_import(HMODULE module, const char* dll, const char* name, void* replacement) {
    auto* slot = const_cast<void**>(import_slot(module, dll, name));
    if (slot == nullptr)
        return nullptr;
    void* previous = *slot;
    DWORD protection;
    VirtualProtect(slot, 4, PAGE_READWRITE, &protection);
    *slot = replacement;
    VirtualProtect(slot, 4, protection, &protection);
    return previous;
}

} // namespace standin
