// Paths the settings file names, taken from the folder it was found in.
#pragma once

#include <cstddef>

// path as it stands when it is absolute (a drive, "\" or "/" first), else
// folder, a "\" unless it ends in one, and path. False, with out empty, when
// that does not fit in room.
bool path_from_cfg_folder(const char* folder, const char* path, char* out, std::size_t room);
