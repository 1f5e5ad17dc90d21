// The folders below the MP3 folder as the system gives them, for the walk:
// the wide-character calls, which give every name as it is, with its short
// name.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "catalogue/folder_walk.h"

// GetFileInformationByHandleEx, where the system has it (Vista on).
using ReadHandleInfo = BOOL(WINAPI*)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info,
                                     DWORD size);

// A folder the walk has open, and the entry it gave last. It is listed
// through its own handle where the system can: that listing tells each
// subfolder's identity too, which would take an open of its own. Where it
// cannot, it is read by a search.
struct SystemFolder {
    HANDLE search; // the search, or the folder's handle when listed
    bool open;
    bool listed;
    bool pending;            // a search: found holds its first entry, not handed out yet
    bool more;               // listed: the listing holds records not handed out yet
    std::size_t at;          // listed: the offset of the next record
    FolderIdentity identity; // the volume serial tells its subfolders' identities
    WIN32_FIND_DATAW found;  // listed: only the fields before the names
    wchar_t pattern[walk_path_most + 2]; // the folder's path, "*" and a zero
    alignas(8) unsigned char listing[4096];
};

// The MP3 folder the paths of a SystemFolders source are taken from, and
// room for every folder the walk holds open at once, so that a walk short of
// memory still reads the MP3 folder.
struct SystemFolders {
    std::uint16_t folder[walk_path_most + 1]; // UTF-16, its final backslash included
    std::size_t folder_length;
    ReadHandleInfo read_info; // null where the system has none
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
