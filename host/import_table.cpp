/*
 * Walks the headers of a 32-bit PE image, laid out as it is when loaded, to the slot of one
 * imported function. find_import_slot checks the signatures, takes the import directory's offset
 * and goes through the descriptors; for one whose DLL matches, slot_in goes through the functions.
 * Image checks the offsets against the size and gives an empty result or false for a range past
 * the end, so a damaged table ends the search instead of causing a fault.
 */
#include "host/import_table.h"

#include <cstring>

#include "text/ascii.h"

namespace {

// The fields of a 32-bit PE image that lead to its imports.
constexpr std::size_t dos_new_header_offset = 0x3C;
constexpr std::size_t optional_header_offset = 24;   // behind "PE\0\0" and the file header
// In a PE32 optional header the data directories start at byte 96 and take 8 bytes each, so entry
// 1 is at 96 + 8 = 104.
constexpr std::size_t import_directory_offset = 104; // data directory 1, in the optional header
constexpr std::uint16_t pe32_magic = 0x10B;
constexpr std::size_t descriptor_size = 20;
constexpr std::size_t descriptor_names = 0;  // OriginalFirstThunk
constexpr std::size_t descriptor_dll = 12;   // Name
constexpr std::size_t descriptor_slots = 16; // FirstThunk
// An entry with this bit set imports by number and leads to no name.
constexpr std::uint32_t by_ordinal = 0x80000000;
constexpr std::size_t hint_size = 2;

struct Image {
    const std::uint8_t* bytes;
    std::size_t size;

    bool holds(std::size_t offset, std::size_t count) const {
        // Subtracting, rather than adding count to offset, cannot wrap: with size 100 and offset
        // 98, a count of 4 fails because only 2 bytes are left.
        return offset <= size && size - offset >= count;
    }
    std::optional<std::uint32_t> u32(std::size_t offset) const {
        if (!holds(offset, 4))
            return std::nullopt;
        std::uint32_t value;
        std::memcpy(&value, bytes + offset, 4);
        return value;
    }
    std::optional<std::uint16_t> u16(std::size_t offset) const {
        if (!holds(offset, 2))
            return std::nullopt;
        std::uint16_t value;
        std::memcpy(&value, bytes + offset, 2);
        return value;
    }
    // Whether the zero-terminated text at offset is word, compared with
    // fold or exactly; false when it runs past the image.
    bool text_is(std::size_t offset, const char* word, bool fold) const {
        const std::size_t length = std::strlen(word);
        // The zero must stand exactly at length, so a longer name that merely begins with word
        // does not match. This check also covers each byte the loop reads.
        if (!holds(offset, length + 1) || bytes[offset + length] != 0)
            return false;
        for (std::size_t i = 0; i < length; ++i) {
            const char c = static_cast<char>(bytes[offset + i]);
            if ((fold ? fold_ascii(c) != fold_ascii(word[i]) : c != word[i]))
                return false;
        }
        return true;
    }
};

// The slot of name among the slots of one DLL's descriptor.
std::optional<std::size_t> slot_in(const Image& image, std::uint32_t names, std::uint32_t slots,
                                   const char* name, std::uint32_t bound_address) {
    for (std::size_t i = 0;; ++i) {
        const std::size_t slot = slots + 4 * i;
        // Names and slots run in parallel, entry i of one belonging to entry i of the other. In a
        // loaded image the slot holds the function's address, so the name has to come from names.
        const std::optional<std::uint32_t> value = image.u32(slot);
        if (!value || *value == 0)
            return std::nullopt;
        if (names == 0) {
            if (bound_address != 0 && *value == bound_address)
                return slot;
            continue;
        }
        const std::optional<std::uint32_t> entry = image.u32(names + 4 * i);
        if (!entry || *entry == 0)
            return std::nullopt;
        if ((*entry & by_ordinal) == 0 && image.text_is(*entry + hint_size, name, false))
            return slot;
    }
}

} // namespace

std::optional<std::size_t> find_import_slot(const std::uint8_t* bytes, std::size_t size,
                                            const char* dll, const char* name,
                                            std::uint32_t bound_address) {
    const Image image{bytes, size};
    if (!image.holds(0, 2) || bytes[0] != 'M' || bytes[1] != 'Z')
        return std::nullopt;
    const std::optional<std::uint32_t> pe = image.u32(dos_new_header_offset);
    if (!pe || !image.holds(*pe, 4) || std::memcmp(bytes + *pe, "PE\0\0", 4) != 0)
        return std::nullopt;
    const std::size_t optional_header = std::size_t{*pe} + optional_header_offset;
    const std::optional<std::uint16_t> magic = image.u16(optional_header);
    const std::optional<std::uint32_t> imports =
        image.u32(optional_header + import_directory_offset);
    if (!magic || *magic != pe32_magic || !imports || *imports == 0)
        return std::nullopt;
    for (std::size_t descriptor = *imports;; descriptor += descriptor_size) {
        const std::optional<std::uint32_t> dll_name = image.u32(descriptor + descriptor_dll);
        const std::optional<std::uint32_t> names = image.u32(descriptor + descriptor_names);
        const std::optional<std::uint32_t> slots = image.u32(descriptor + descriptor_slots);
        // A zeroed descriptor closes the table; one that runs past the image ends the search the
        // same way.
        if (!dll_name || !names || !slots || *dll_name == 0 || *slots == 0)
            return std::nullopt;
        if (!image.text_is(*dll_name, dll, true))
            continue;
        // More than one descriptor may name the same DLL, so a miss here goes on to the next.
        if (const std::optional<std::size_t> slot = slot_in(image, *names, *slots, name, bound_address))
            return slot;
    }
}
