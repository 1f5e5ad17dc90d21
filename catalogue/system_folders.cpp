#include "catalogue/system_folders.h"

#include <cstring>

static_assert(sizeof(wchar_t) == sizeof(std::uint16_t), "the system's wide text is UTF-16");
static_assert(entry_hidden == FILE_ATTRIBUTE_HIDDEN);
static_assert(entry_system == FILE_ATTRIBUTE_SYSTEM);
static_assert(entry_folder == FILE_ATTRIBUTE_DIRECTORY);
static_assert(entry_reparse_point == FILE_ATTRIBUTE_REPARSE_POINT);

namespace {

constexpr std::size_t pattern_room = sizeof SystemFolder::pattern / sizeof(wchar_t);
// The longest text converted to ANSI: a name has at most 255 units, a path
// MAX_PATH.
constexpr std::size_t round_trip_most = 2 * MAX_PATH;

std::size_t wide_length(const wchar_t* text, std::size_t room) {
    std::size_t length = 0;
    while (length < room && text[length] != 0)
        ++length;
    return length;
}

// False when the folder cannot be read. One that holds no entry at all (a
// drive's root, empty) gives no search, and is read as empty. The search
// leaves out the short names where the system can (Windows 7 on), which it
// may have to work out for every entry: a name that needs one gets it alone.
bool start_search(SystemFolder& o) {
    o.search = FindFirstFileExW(o.pattern, FindExInfoBasic, &o.found, FindExSearchNameMatch,
                                nullptr, 0);
    if (o.search == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
        o.search = FindFirstFileExW(o.pattern, FindExInfoStandard, &o.found,
                                    FindExSearchNameMatch, nullptr, 0);
    o.pending = o.search != INVALID_HANDLE_VALUE;
    return o.pending || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// The short name of the entry just found, when its long name has a letter
// the code page cannot spell.
void find_short_name(SystemFolder& o) {
    WIN32_FIND_DATAW& found = o.found;
    char ansi[walk_name_room];
    const std::size_t length = wide_length(found.cFileName, MAX_PATH);
    if (found.cAlternateFileName[0] != 0 ||
        utf16_to_system_ansi(reinterpret_cast<const std::uint16_t*>(found.cFileName), length,
                             ansi, sizeof ansi) != ansi_unspellable)
        return;
    wchar_t path[pattern_room + MAX_PATH];
    const std::size_t folder_length = wide_length(o.pattern, pattern_room) - 1;
    std::memcpy(path, o.pattern, folder_length * sizeof(wchar_t));
    std::memcpy(path + folder_length, found.cFileName, (length + 1) * sizeof(wchar_t));
    WIN32_FIND_DATAW alone;
    const HANDLE search =
        FindFirstFileExW(path, FindExInfoStandard, &alone, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::memcpy(found.cAlternateFileName, alone.cAlternateFileName,
                sizeof found.cAlternateFileName);
    FindClose(search);
}

void end_search(SystemFolder& o) {
    if (o.search != INVALID_HANDLE_VALUE)
        FindClose(o.search);
    o.search = INVALID_HANDLE_VALUE;
}

// The volume and the file index of the folder at path: what a link or a
// junction leads to, not the link itself.
FolderIdentity identity_of(const wchar_t* path) {
    FolderIdentity identity = {};
    const HANDLE folder =
        CreateFileW(path[0] != 0 ? path : L".", FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(folder, &info))
        identity = {info.dwVolumeSerialNumber,
                    static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow,
                    true};
    CloseHandle(folder);
    return identity;
}

void* open_folder(void* context, const std::uint16_t* path, std::size_t length,
                  FolderIdentity* identity) {
    auto& folders = *static_cast<SystemFolders*>(context);
    const std::size_t end = folders.folder_length + length;
    SystemFolder* open = folders.open;
    while (open < folders.open + walk_depth_most + 1 && open->open)
        ++open;
    if (end + 2 > pattern_room || open == folders.open + walk_depth_most + 1)
        return nullptr;
    std::memcpy(open->pattern, folders.folder, folders.folder_length * sizeof(wchar_t));
    std::memcpy(open->pattern + folders.folder_length, path, length * sizeof(wchar_t));
    open->pattern[end] = 0;
    if (identity != nullptr)
        *identity = identity_of(open->pattern);
    open->pattern[end] = L'*';
    open->pattern[end + 1] = 0;
    open->open = start_search(*open);
    return open->open ? open : nullptr;
}

bool next_entry(void*, void* folder, FolderEntry& entry) {
    auto& open = *static_cast<SystemFolder*>(folder);
    if (!open.pending &&
        (open.search == INVALID_HANDLE_VALUE || !FindNextFileW(open.search, &open.found)))
        return false;
    open.pending = false;
    find_short_name(open);
    const WIN32_FIND_DATAW& found = open.found;
    entry.name = reinterpret_cast<const std::uint16_t*>(found.cFileName);
    entry.name_length = wide_length(found.cFileName, MAX_PATH);
    entry.short_name = reinterpret_cast<const std::uint16_t*>(found.cAlternateFileName);
    entry.short_length = wide_length(found.cAlternateFileName, 14);
    entry.attributes = found.dwFileAttributes;
    entry.payload = &found;
    return true;
}

bool rewind_folder(void*, void* folder) {
    auto& open = *static_cast<SystemFolder*>(folder);
    end_search(open);
    return start_search(open);
}

void close_folder(void*, void* folder) {
    auto& open = *static_cast<SystemFolder*>(folder);
    end_search(open);
    open.open = false;
}

} // namespace

bool use_system_folders(SystemFolders& folders, const char* folder_text) {
    const std::size_t length = strnlen(folder_text, walk_path_most + 1);
    folders.folder_length = 0;
    if (length == 0)
        return true;
    const int units = MultiByteToWideChar(CP_ACP, 0, folder_text, static_cast<int>(length),
                                          reinterpret_cast<wchar_t*>(folders.folder),
                                          walk_path_most);
    if (units <= 0)
        return false;
    folders.folder_length = static_cast<std::size_t>(units);
    return true;
}

FolderSource system_folder_source(SystemFolders& folders) {
    return FolderSource{&folders, open_folder, next_entry, rewind_folder, close_folder};
}

std::size_t utf16_to_system_ansi(const std::uint16_t* units, std::size_t count, char* out,
                                 std::size_t room) {
    if (count == 0)
        return 0;
    // An exact conversion never gives fewer bytes than units.
    if (count > room || count > round_trip_most)
        return ansi_no_room;
    const auto* wide = reinterpret_cast<const wchar_t*>(units);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(count), out,
                                          static_cast<int>(room), nullptr, nullptr);
    if (bytes <= 0)
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ansi_no_room : ansi_unspellable;
    wchar_t back[round_trip_most];
    const int back_units =
        MultiByteToWideChar(CP_ACP, 0, out, bytes, back, static_cast<int>(count));
    if (back_units != static_cast<int>(count) ||
        std::memcmp(back, wide, count * sizeof(wchar_t)) != 0)
        return ansi_unspellable;
    return static_cast<std::size_t>(bytes);
}
