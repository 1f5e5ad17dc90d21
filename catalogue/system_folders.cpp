#include "catalogue/system_folders.h"

#include <cstring>

#include "text/path.h"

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

// False when the folder cannot be read. One that holds no entry at all (a
// drive's root, empty) gives no search, and is read as empty.
bool start_search(SystemFolder& o) {
    o.search = FindFirstFileW(o.pattern, &o.found);
    o.pending = o.search != INVALID_HANDLE_VALUE;
    return o.pending || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Reads the listed folder's next records, from its first when from_start.
// False at the end, and when it cannot be read, which no_more_records tells
// apart.
bool read_records(const SystemFolders& folders, SystemFolder& o, bool from_start) {
    o.at = 0;
    o.more = folders.read_info(
                 o.search, from_start ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                 o.listing, sizeof o.listing) != FALSE;
    return o.more;
}

bool no_more_records() {
    const DWORD error = GetLastError();
    return error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND;
}

// Opens the folder at path and reads its first records; false when the
// system cannot list it so, and a search may still read it.
bool start_listing(const SystemFolders& folders, SystemFolder& o, const wchar_t* path) {
    if (folders.read_info == nullptr)
        return false;
    o.search = CreateFileW(path, FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (o.search == INVALID_HANDLE_VALUE)
        return false;
    o.listed = true;
    if (read_records(folders, o, true) || no_more_records())
        return true;
    CloseHandle(o.search);
    o.search = INVALID_HANDLE_VALUE;
    o.listed = false;
    return false;
}

void end_search(SystemFolder& o) {
    if (o.search != INVALID_HANDLE_VALUE)
        o.listed ? CloseHandle(o.search) : FindClose(o.search);
    o.search = INVALID_HANDLE_VALUE;
}

// The volume and the file index of the folder at path: what a link or a
// junction leads to, not the link itself.
FolderIdentity identity_of(const wchar_t* path) {
    FolderIdentity identity = {};
    const HANDLE folder = CreateFileW(path, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    const wchar_t* folder = end != 0 ? open->pattern : L".";
    if (identity != nullptr && !identity->known)
        *identity = identity_of(folder);
    open->identity = identity != nullptr ? *identity : FolderIdentity{};
    open->listed = false;
    open->open = start_listing(folders, *open, folder);
    open->pattern[end] = L'*';
    open->pattern[end + 1] = 0;
    open->open = open->open || start_search(*open);
    return open->open ? open : nullptr;
}

// The next record of a listed folder as an entry; the find data's fields
// before the names are filled as a search would.
bool next_record(const SystemFolders& folders, SystemFolder& o, FolderEntry& entry) {
    if (!o.more && !read_records(folders, o, false))
        return false;
    const auto& record = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(o.listing + o.at);
    o.at += record.NextEntryOffset;
    o.more = record.NextEntryOffset != 0;
    WIN32_FIND_DATAW& found = o.found;
    found.dwFileAttributes = record.FileAttributes;
    std::memcpy(&found.ftCreationTime, &record.CreationTime, 3 * sizeof(FILETIME));
    found.nFileSizeHigh = static_cast<DWORD>(record.EndOfFile.HighPart);
    found.nFileSizeLow = record.EndOfFile.LowPart;
    // A link's tag, as a search gives it.
    found.dwReserved0 =
        (record.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? record.EaSize : 0;
    entry.name = reinterpret_cast<const std::uint16_t*>(record.FileName);
    entry.name_length = record.FileNameLength / sizeof(wchar_t);
    entry.short_name = reinterpret_cast<const std::uint16_t*>(record.ShortName);
    entry.short_length = static_cast<std::uint8_t>(record.ShortNameLength) / sizeof(wchar_t);
    entry.attributes = record.FileAttributes;
    entry.payload = &found;
    // A file index of 0, or of all bits set, is one the volume does not keep.
    const auto index = static_cast<std::uint64_t>(record.FileId.QuadPart);
    const bool index_kept = index != 0 && index != ~std::uint64_t{0};
    entry.identity = {o.identity.volume_serial, index,
                      o.identity.known && (record.FileAttributes & entry_folder) != 0 &&
                          index_kept};
    entry.state = {static_cast<std::uint64_t>(record.EndOfFile.QuadPart),
                   static_cast<std::uint64_t>(record.LastWriteTime.QuadPart),
                   static_cast<std::uint64_t>(record.ChangeTime.QuadPart), index};
    entry.state_known = index_kept;
    return true;
}

bool next_entry(void* context, void* folder, FolderEntry& entry) {
    auto& open = *static_cast<SystemFolder*>(folder);
    if (open.listed)
        return next_record(*static_cast<SystemFolders*>(context), open, entry);
    if (!open.pending &&
        (open.search == INVALID_HANDLE_VALUE || !FindNextFileW(open.search, &open.found)))
        return false;
    open.pending = false;
    const WIN32_FIND_DATAW& found = open.found;
    entry.name = reinterpret_cast<const std::uint16_t*>(found.cFileName);
    entry.name_length = bounded_length(found.cFileName, MAX_PATH);
    entry.short_name = reinterpret_cast<const std::uint16_t*>(found.cAlternateFileName);
    entry.short_length = bounded_length(found.cAlternateFileName, 14);
    entry.attributes = found.dwFileAttributes;
    entry.payload = &found;
    entry.identity = {};
    // A search tells neither the change time nor the file index.
    entry.state = {};
    entry.state_known = false;
    return true;
}

bool rewind_folder(void* context, void* folder) {
    auto& open = *static_cast<SystemFolder*>(folder);
    if (open.listed)
        return read_records(*static_cast<SystemFolders*>(context), open, true) || no_more_records();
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
    folders.read_info = reinterpret_cast<ReadHandleInfo>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx")));
    if (length == 0)
        return true;
    const int units =
        MultiByteToWideChar(CP_ACP, 0, folder_text, static_cast<int>(length),
                            reinterpret_cast<wchar_t*>(folders.folder), walk_path_most);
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
