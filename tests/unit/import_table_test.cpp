/*
 * Builds small PE32 images in memory and checks which import slot find_import_slot picks in them.
 * FakeImage fills each slot with an address computed from its position, so bound_at can read the
 * slot that was found and a test can tell by the value whether it was the right one. Offsets into
 * the byte vector serve as the image's addresses, as in a loaded module. The last test runs the
 * same search on shortened and damaged copies.
 */
#include "host/import_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 32-bit PE image in memory with the import descriptors given, laid out
// as a loader leaves it: names, hint/name entries and bound slots.
struct Import {
    std::string dll;
    std::vector<std::string> functions; // "#5" imports by ordinal 5
    bool keeps_names = true;            // false: no import name table
};

// Grows by appending: 0x400 bytes of headers, the descriptors, then for each DLL its two tables,
// its name entries and its own name. An append may move the bytes, so offsets are kept across it
// rather than pointers.
class FakeImage {
public:
    explicit FakeImage(const std::vector<Import>& imports) : bytes_(0x400, 0) {
        bytes_[0] = 'M';
        bytes_[1] = 'Z';
        put32(0x3C, 0x80);
        std::memcpy(&bytes_[0x80], "PE\0\0", 4);
        // 0x10B marks a 32-bit optional header, which begins 24 bytes after the signature and
        // holds the import directory's address 104 bytes in.
        put16(0x80 + 24, 0x10B);
        // The one extra descriptor stays zero and ends the list; the extra entry in each table
        // below does the same.
        const std::size_t descriptors = append(20 * (imports.size() + 1));
        put32(0x80 + 24 + 104, static_cast<std::uint32_t>(descriptors));
        for (std::size_t d = 0; d < imports.size(); ++d) {
            const Import& import = imports[d];
            const std::size_t names = append(4 * (import.functions.size() + 1));
            const std::size_t slots = append(4 * (import.functions.size() + 1));
            for (std::size_t f = 0; f < import.functions.size(); ++f) {
                const std::string& function = import.functions[f];
                std::uint32_t entry;
                if (function[0] == '#') {
                    // The top bit marks an ordinal, so "#17" becomes 0x80000011.
                    entry = 0x80000000u | static_cast<std::uint32_t>(std::stoul(function.substr(1)));
                } else {
                    // Room for a two-byte hint, left zero, then the name and its terminating zero.
                    entry = static_cast<std::uint32_t>(append(2 + function.size() + 1));
                    std::memcpy(&bytes_[entry + 2], function.c_str(), function.size() + 1);
                }
                put32(names + 4 * f, entry);
                put32(slots + 4 * f, bound_address(d, f));
            }
            const std::size_t dll = append(import.dll.size() + 1);
            std::memcpy(&bytes_[dll], import.dll.c_str(), import.dll.size() + 1);
            const std::size_t descriptor = descriptors + 20 * d;
            // A zero here cuts off the name table although it was built, which leaves only the
            // bound slots to search.
            put32(descriptor + 0, import.keeps_names ? static_cast<std::uint32_t>(names) : 0);
            put32(descriptor + 12, static_cast<std::uint32_t>(dll));
            put32(descriptor + 16, static_cast<std::uint32_t>(slots));
        }
    }

    // DLL 1, function 1 gives 0x7001010. Addresses stay distinct while a DLL has at most 256
    // functions.
    static std::uint32_t bound_address(std::size_t dll, std::size_t function) {
        return 0x7000000u + static_cast<std::uint32_t>(dll * 0x1000 + function * 0x10);
    }
    // Copied bytewise because a slot need not be aligned: in game_imports the strings of the first
    // DLL push the slots of the second to odd offsets.
    std::uint32_t slot_value(std::size_t offset) const {
        std::uint32_t value;
        std::memcpy(&value, &bytes_[offset], 4);
        return value;
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::size_t append(std::size_t count) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + count, 0);
        return at;
    }
    void put32(std::size_t at, std::uint32_t v) { std::memcpy(&bytes_[at], &v, 4); }
    void put16(std::size_t at, std::uint16_t v) { std::memcpy(&bytes_[at], &v, 2); }

    std::vector<std::uint8_t> bytes_;
};

// The ordinal has no name to match but still takes position 1, so FindFirstFileA is at position 2.
const std::vector<Import> game_imports = {
    {"KERNEL32.dll", {"GetTickCount", "#17", "FindFirstFileA", "FindNextFileA", "FindClose"}},
    {"mss32.dll", {"_AIL_open_stream@12", "_AIL_set_stream_volume@8"}},
    {"kernel32.dll", {"Sleep"}},
};

// Gives the content of the slot found, not its offset, for comparison with bound_address.
std::optional<std::uint32_t> bound_at(FakeImage& image, const char* dll, const char* name,
                                      std::uint32_t bound = 0) {
    const std::optional<std::size_t> slot =
        find_import_slot(image.bytes().data(), image.bytes().size(), dll, name, bound);
    if (!slot)
        return std::nullopt;
    return image.slot_value(*slot);
}

TEST(ImportTable, FindsTheSlotOfANamedImport) {
    FakeImage image(game_imports);
    EXPECT_EQ(bound_at(image, "kernel32.dll", "FindFirstFileA"), FakeImage::bound_address(0, 2));
    EXPECT_EQ(bound_at(image, "KERNEL32.DLL", "FindClose"), FakeImage::bound_address(0, 4));
    EXPECT_EQ(bound_at(image, "MSS32.DLL", "_AIL_set_stream_volume@8"),
              FakeImage::bound_address(1, 1));
    // The same DLL may have a second descriptor.
    EXPECT_EQ(bound_at(image, "KERNEL32.dll", "Sleep"), FakeImage::bound_address(2, 0));
}

TEST(ImportTable, FindsNothingItDoesNotImport) {
    FakeImage image(game_imports);
    EXPECT_EQ(bound_at(image, "KERNEL32.dll", "FindFirstFileW"), std::nullopt);
    EXPECT_EQ(bound_at(image, "KERNEL32.dll", "findfirstfilea"), std::nullopt)
        << "a function's name is matched exactly";
    EXPECT_EQ(bound_at(image, "USER32.dll", "FindFirstFileA"), std::nullopt);
    EXPECT_EQ(bound_at(image, "mss32.dll", "FindFirstFileA"), std::nullopt);
    EXPECT_EQ(bound_at(image, "KERNEL32", "FindFirstFileA"), std::nullopt);
}

TEST(ImportTable, ATableWithoutNamesIsSearchedByTheBoundAddress) {
    FakeImage image({{"KERNEL32.dll", {"FindFirstFileA", "FindNextFileA"}, false}});
    EXPECT_EQ(bound_at(image, "KERNEL32.dll", "FindNextFileA"), std::nullopt);
    EXPECT_EQ(bound_at(image, "KERNEL32.dll", "FindNextFileA", FakeImage::bound_address(0, 1)),
              FakeImage::bound_address(0, 1));
}

// Every cut of a real table, and every offset pointing out of the image,
// gives no slot and reads nothing past the end (ASan watches).
TEST(ImportTable, ACutOrBrokenImageIsNeverReadPastItsEnd) {
    FakeImage image(game_imports);
    const std::vector<std::uint8_t> whole = image.bytes();
    for (std::size_t size = 0; size < whole.size(); ++size) {
        // Each cut gets a vector of its own: passing a smaller size over the whole image would let
        // a read past the end land in valid bytes, unseen by ASan.
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        find_import_slot(cut.data(), cut.size(), "mss32.dll", "_AIL_set_stream_volume@8");
    }
    for (std::size_t at = 0; at + 4 <= whole.size(); at += 4) {
        std::vector<std::uint8_t> broken = whole;
        // So near the top of the range that 32-bit sums wrap: adding a descriptor's 20 bytes gives
        // 4, which would pass a plain check against the size.
        const std::uint32_t far = 0xFFFFFFF0u;
        std::memcpy(&broken[at], &far, 4);
        find_import_slot(broken.data(), broken.size(), "mss32.dll", "_AIL_set_stream_volume@8");
    }
    std::vector<std::uint8_t> not_pe = whole;
    // Spoils the "PE" signature but leaves "MZ", so the second signature has to be checked as
    // well.
    not_pe[0x81] = 'X';
    EXPECT_EQ(find_import_slot(not_pe.data(), not_pe.size(), "KERNEL32.dll", "FindClose"),
              std::nullopt);
}

} // namespace
