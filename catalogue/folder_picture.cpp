/*
 * Tries each stem with each extension in turn and counts the pairs that fail; the count reached at
 * the match is the rank.
 */
#include "catalogue/folder_picture.h"

#include <cstring>

#include "text/ascii.h"

namespace {

// The order here sets the ranks, extensions varying fastest: folder.png gets 1 * 3 + 2 = 5.
constexpr const char* stems[] = {"cover", "folder", "front", "album", "albumart", "albumartsmall"};
constexpr const char* extensions[] = {".jpg", ".jpeg", ".png"};
static_assert(sizeof stems / sizeof *stems * (sizeof extensions / sizeof *extensions) ==
                  folder_picture_ranks,
              "a rank for each name");

// Folds units alone, so text must already be in folded form.
bool equals_folded(const std::uint16_t* units, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (fold_ascii(units[i]) != static_cast<std::uint16_t>(text[i]))
            return false;
    }
    return true;
}

} // namespace

int folder_picture_rank(const std::uint16_t* name, std::size_t length) {
    int rank = 0;
    for (const char* stem : stems) {
        const std::size_t stem_length = std::strlen(stem);
        for (const char* extension : extensions) {
            const std::size_t extension_length = std::strlen(extension);
            // The exact length is tested first, which keeps both comparisons inside name; it needs
            // no terminating zero.
            if (length == stem_length + extension_length &&
                equals_folded(name, stem, stem_length) &&
                equals_folded(name + stem_length, extension, extension_length))
                return rank;
            ++rank;
        }
    }
    return -1;
}
