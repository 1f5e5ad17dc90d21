/*
 * Joins a folder and a path in the caller's buffer, working out the full length before it copies
 * either.
 */
#include "module/cfg_path.h"

#include <cstring>

bool path_from_cfg_folder(const char* folder, const char* path, char* out, std::size_t room) {
    const bool absolute = path[0] == '\\' || path[0] == '/' || (path[0] != 0 && path[1] == ':');
    const std::size_t folder_length = absolute ? 0 : std::strlen(folder);
    const bool separator =
        folder_length > 0 && folder[folder_length - 1] != '\\' && folder[folder_length - 1] != '/';
    const std::size_t path_length = std::strlen(path);
    const std::size_t length = folder_length + (separator ? 1 : 0) + path_length;
    // length leaves out the closing zero, so a result of 260 characters needs a room of at least
    // 261.
    if (length >= room) {
        if (room > 0)
            out[0] = 0;
        return false;
    }
    std::memcpy(out, folder, folder_length);
    if (separator)
        out[folder_length] = '\\';
    std::memcpy(out + length - path_length, path, path_length + 1);
    return true;
}
