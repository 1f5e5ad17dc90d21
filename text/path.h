// Joining a folder and a name into a path, for narrow and wide text alike.
#pragma once

#include <cstddef>
#include <cstring>

// The length of text, read no further than most units: for a buffer whose
// zero may be missing.
template <typename Char>
std::size_t bounded_length(const Char* text, std::size_t most) {
    std::size_t length = 0;
    while (length < most && text[length] != 0)
        ++length;
    return length;
}

namespace path_detail {

template <typename Char>
bool is_separator(Char c) {
    return c == '\\' || c == '/';
}

// folder[0, folder_length), a backslash when separate, and name; false,
// with out empty, when that does not fit in room with its zero. Neither
// text is read past the point where the path could no longer fit.
template <typename Char>
bool join(const Char* folder, std::size_t folder_length, bool separate, const Char* name,
          Char* out, std::size_t room) {
    const std::size_t name_length = bounded_length(name, room);
    const std::size_t length = folder_length + (separate ? 1 : 0) + name_length;
    if (length >= room) {
        if (room > 0)
            out[0] = 0;
        return false;
    }
    std::memmove(out, folder, folder_length * sizeof(Char));
    if (separate)
        out[folder_length] = '\\';
    std::memmove(out + length - name_length, name, name_length * sizeof(Char));
    out[length] = 0;
    return true;
}

} // namespace path_detail

// folder immediately followed by name, as the game joins its MP3 folder and
// a file name: a folder ends in its separator (or is empty, for the current
// directory). False, with out empty, when the path does not fit in room.
template <typename Char>
bool join_path(const Char* folder, const Char* name, Char* out, std::size_t room) {
    return path_detail::join(folder, bounded_length(folder, room), false, name, out, room);
}

// Whether a path stands on its own: a drive, "\" or "/" first. Any other
// is taken from the current directory.
template <typename Char>
bool is_absolute_path(const Char* path) {
    return path_detail::is_separator(path[0]) || (path[0] != 0 && path[1] == ':');
}

// A path a settings file names: as it stands when it is absolute, else
// folder, a "\" unless it ends in one, and path. False, with out empty,
// when that does not fit in room.
template <typename Char>
bool resolve_path(const Char* folder, const Char* path, Char* out, std::size_t room) {
    using path_detail::is_separator;
    const bool absolute = is_absolute_path(path);
    const std::size_t folder_length = absolute ? 0 : bounded_length(folder, room);
    const bool separate = folder_length > 0 && !is_separator(folder[folder_length - 1]);
    return path_detail::join(folder, folder_length, separate, path, out, room);
}
