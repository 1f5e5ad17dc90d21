// The folders below the MP3 folder as the system gives them, for the walk:
// the wide-character calls, which give every name as it is, with its short
// name.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "catalogue/folder_walk.h"

// A folder the walk has open: the search, and the entry it gave last.
struct SystemFolder {
    HANDLE search;
    bool open;
    bool pending; // found holds the search's first entry, not handed out yet
    WIN32_FIND_DATAW found;
    wchar_t pattern[walk_path_most + 2]; // the folder's path, "*" and a zero
};

// The MP3 folder the paths of a SystemFolders source are taken from, and
// room for every folder the walk holds open at once, so that a walk short of
// memory still reads the MP3 folder.
struct SystemFolders {
    std::uint16_t folder[walk_path_most + 1]; // UTF-16, its final backslash included
    std::size_t folder_length;
    SystemFolder open[walk_depth_most + 1];
};

// Takes the MP3 folder text (ANSI, as the game reads it); false when it
// leaves no room for a name.
bool use_system_folders(SystemFolders& folders, const char* folder_text);

FolderSource system_folder_source(SystemFolders& folders);

// A Utf16ToAnsi over the system's ANSI code page that works on every code
// page, UTF-8 (65001) included, which refuses the flags that would report a
// lost character: the text is converted there and back, and a text that does
// not come back as it went is one the code page cannot spell.
std::size_t utf16_to_system_ansi(const std::uint16_t* units, std::size_t count, char* out,
                                 std::size_t room);
