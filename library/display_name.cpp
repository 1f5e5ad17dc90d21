/*
 * Picks a track's fallback name as a span into the caller's own string, which must outlive it.
 */
#include "library/display_name.h"

#include <cstring>

TextSpan<char> track_display_name(const char* file_name, std::size_t name_room,
                                  const char* shortcut_target, std::size_t target_room) {
    if (shortcut_target == nullptr)
        return {file_name, strnlen(file_name, name_room)};
    const std::size_t length = strnlen(shortcut_target, target_room);
    // Walks back to just behind the last separator; without one it reaches 0 and the whole target
    // is the name.
    std::size_t start = length;
    while (start > 0 && shortcut_target[start - 1] != '\\' && shortcut_target[start - 1] != '/')
        --start;
    return {shortcut_target + start, length - start};
}
