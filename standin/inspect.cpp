// Before-and-after views of the host range: its bytes and its protections.
#include "standin/standin.h"

#include <cstdio>
#include <cstring>

namespace standin {

// Records the host range's bytes and page protections, then lists the addresses where the live
// range differs. A caller takes snapshot or protection_map first and hands it back later to
// changed_bytes or pages_with_changed_protection; describe turns either result into short text.
// Both byte functions read the whole range directly, so its pages must be readable.
Snapshot snapshot() {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(range_begin);
    return Snapshot(begin, begin + (range_end - range_begin));
}

std::vector<std::uintptr_t> changed_bytes(const Snapshot& before, const std::vector<Span>& allowed) {
    std::vector<std::uintptr_t> changed;
    const auto* now = reinterpret_cast<const std::uint8_t*>(range_begin);
    for (std::size_t offset = 0; offset < before.size(); ++offset) {
        if (now[offset] == before[offset])
            continue;
        const std::uintptr_t address = range_begin + offset;
        bool expected = false;
        // The first test keeps the unsigned subtraction from wrapping. A span of length 5 at
        // 0x1000 covers 0x1000 to 0x1004; an empty one covers nothing.
        for (const Span& span : allowed)
            expected = expected || (address >= span.address && address - span.address < span.length);
        if (!expected)
            changed.push_back(address);
    }
    return changed;
}

DWORD protection_at(std::uintptr_t address) {
    MEMORY_BASIC_INFORMATION info;
    // Zero is no PAGE_ constant, so a failed query cannot pass for a real protection.
    if (VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info) != sizeof info)
        return 0;
    // Writable pages of an image are copy-on-write until first written (Wine
    // reports them so even after); for the host both are plain writable data.
    switch (info.Protect) {
    case PAGE_WRITECOPY:
        return PAGE_READWRITE;
    case PAGE_EXECUTE_WRITECOPY:
        return PAGE_EXECUTE_READWRITE;
    default:
        return info.Protect;
    }
}

ProtectionMap protection_map() {
    ProtectionMap map;
    for (std::uintptr_t page = range_begin; page < range_end; page += page_size)
        map.push_back(protection_at(page));
    return map;
}

std::vector<std::uintptr_t> pages_with_changed_protection(const ProtectionMap& before) {
    const ProtectionMap now = protection_map();
    std::vector<std::uintptr_t> changed;
    // Index i stands for the same page in both maps, as protection_map fills them in address
    // order.
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i)
        if (now[i] != before[i])
            changed.push_back(range_begin + i * page_size);
    return changed;
}

std::string describe(const std::vector<std::uintptr_t>& addresses) {
    constexpr std::size_t shown = 16;
    std::string text;
    // The longest item, a space, "0x" and eight digits, takes 12 bytes with its zero.
    char item[16];
    for (std::size_t i = 0; i < addresses.size() && i < shown; ++i) {
        std::snprintf(item, sizeof item, "%s0x%08X", i ? " " : "", static_cast<unsigned>(addresses[i]));
        text += item;
    }
    // For 20 addresses, the first 16 are followed by " ... (20 in all)".
    if (addresses.size() > shown)
        text += " ... (" + std::to_string(addresses.size()) + " in all)";
    return text;
}

} // namespace standin
