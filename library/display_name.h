// The name a track goes by where no tag names it.
#pragma once

#include <cstddef>

#include "text/span.h"

// The name a track shows when no tag names it: the host's file name (read
// no further than name_room bytes), or for a shortcut its target's file name,
// what follows the last "\" or "/" (read no further than target_room bytes).
TextSpan<char> track_display_name(const char* file_name, std::size_t name_room,
                                  const char* shortcut_target, std::size_t target_room);
