// The log's words for what a list build's walk found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/folder_walk.h"

// Room for any line given to a WalkLine.
inline constexpr std::size_t walk_line_room = 1024;

// One line for the log, UTF-8, without its line end.
using WalkLine = void (*)(void* context, const char* line);

// The lines about one list build, given one by one to line: the time the
// whole build took and the folders walked; for each reason that left
// something out, how many; the first left out in walk order, each by its
// path and reason, and how many more; with subfolders off, the files that
// subfolders on would hand to the game.
void describe_walk(const WalkFindings& findings, std::uint32_t build_ms, WalkLine line,
                   void* context);

// Why a list build gave no track.
enum class EmptyFolder : std::uint8_t {
    missing,        // no such folder
    a_file,         // the folder's path without its final backslash is a file
    not_opened,     // the folder exists, but could not be opened
    nothing_to_play // the folder holds no file the game could play
};

// The line for a list build that gave no track, the folder named by its full
// path in UTF-8; returns its length.
std::size_t no_tracks_line(char* out, std::size_t room, const char* folder, EmptyFolder why);
