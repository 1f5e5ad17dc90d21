#include "playback/now_playing.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "log/log.h"
#include "playback/now_playing_text.h"
#include "settings/settings.h"
#include "text/path.h"

namespace {

constexpr wchar_t temp_suffix[] = L".tmp";
// Room for a settings value taken from the longest folder the system gives.
constexpr std::size_t path_room = MAX_PATH + settings_line_room;

wchar_t file_path[path_room];
wchar_t temp_path[path_room + sizeof temp_suffix / sizeof *temp_suffix - 1];
bool enabled = false;

// The text the file is to hold (the line of a title, or nothing), and the
// text it holds once a write went through, so that a change of track that
// shows the same title writes nothing. From the heap: in the module's data
// they would weigh its file down by their size.
constexpr std::size_t line_room = now_playing_line_room(formatted_title_room);
char* line = nullptr;
std::size_t line_length = 0;
char* written = nullptr;
std::size_t written_length = 0;
bool written_known = false;

// A write that failed for a cause that may pass (a reader that held the file
// open at that moment, on Windows) is tried again in the frames that follow,
// as many times at most; a file that cannot be written is then left alone
// until the next change.
constexpr int frames_to_retry = 30;
int retries_left = 0;
// The log names each cause once, not at every track.
unsigned failures_logged = 0;
static_assert(now_playing_failure_kinds <= 32, "a bit for each cause");

// Why the last write failed.
bool short_write = false;
DWORD write_error = 0;

PathKind kind_at(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::file;
}

NowPlayingFailure find_failure(wchar_t (&folder)[path_room]) {
    std::memcpy(folder, file_path, sizeof folder);
    wchar_t* name = std::wcsrchr(folder, L'\\');
    wchar_t* slash = std::wcsrchr(folder, L'/');
    if (slash > name)
        name = slash;
    // A path in the current folder, or right under a drive's root, has a
    // folder that is there.
    PathKind folder_kind = PathKind::folder;
    if (name != nullptr && name != folder && name[-1] != L':') {
        *name = L'\0';
        folder_kind = kind_at(folder);
    }
    const PathKind path_kind = kind_at(file_path);
    DWORD probe_error = 0;
    if (path_kind == PathKind::file && write_error == ERROR_ACCESS_DENIED) {
        const HANDLE file = CreateFileW(file_path, GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            probe_error = GetLastError();
        else
            CloseHandle(file);
    }
    return now_playing_failure(path_kind, folder_kind, short_write, write_error, probe_error);
}

void log_failure() {
    wchar_t folder[path_room];
    const NowPlayingFailure failure = find_failure(folder);
    const unsigned bit = 1u << static_cast<unsigned>(failure);
    if (!may_pass(failure))
        retries_left = 0;
    if (retries_left > 0 || (failures_logged & bit) != 0)
        return;
    failures_logged |= bit;
    char text[2 * sizeof(LogText)];
    describe_now_playing_failure(failure, log_text(file_path).text, log_text(folder).text,
                                 write_error, text, sizeof text);
    log_line("%s", text);
}

// A reader of the file sees the old text or the new one, never a part: the
// text goes to a file of its own beside it, which then takes its place.
bool replace_file(const char* bytes, std::size_t count) {
    short_write = false;
    const HANDLE file = CreateFileW(temp_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        write_error = GetLastError();
        return false;
    }
    DWORD done = 0;
    const bool whole =
        count == 0 ||
        (WriteFile(file, bytes, static_cast<DWORD>(count), &done, nullptr) && done == count);
    write_error = GetLastError();
    short_write = !whole;
    CloseHandle(file);
    if (whole && MoveFileExW(temp_path, file_path, MOVEFILE_REPLACE_EXISTING))
        return true;
    if (whole)
        write_error = GetLastError();
    DeleteFileW(temp_path);
    return false;
}

// Writes line unless the file holds it already; false when the write failed.
bool write_line() {
    if (written_known && line_length == written_length &&
        std::memcmp(line, written, line_length) == 0)
        return true;
    if (!replace_file(line, line_length))
        return false;
    std::memcpy(written, line, line_length);
    written_length = line_length;
    written_known = true;
    return true;
}

void write_text(std::size_t length) {
    line_length = length;
    if (write_line()) {
        retries_left = 0;
        return;
    }
    retries_left = frames_to_retry;
    log_failure();
}

// The file the settings name, a relative path from cfg_folder; false when
// the path does not fit.
bool take_path(const wchar_t* cfg_folder) {
    wchar_t name[settings_line_room];
    if (MultiByteToWideChar(settings.now_playing_utf8 ? CP_UTF8 : CP_ACP, 0, settings.now_playing,
                            -1, name, settings_line_room) <= 0 ||
        !resolve_path(cfg_folder, name, file_path, path_room))
        return false;
    const std::size_t length = std::wcslen(file_path);
    std::memcpy(temp_path, file_path, length * sizeof *file_path);
    std::memcpy(temp_path + length, temp_suffix, sizeof temp_suffix);
    return true;
}

} // namespace

void start_now_playing(const wchar_t* cfg_folder) {
    if (enabled) {
        // Nothing is written to the file left behind any more.
        write_text(0);
        enabled = false;
    }
    retries_left = 0;
    written_known = false;
    failures_logged = 0;
    if (settings.now_playing[0] == 0 || !take_path(cfg_folder))
        return;
    if (line == nullptr)
        line = static_cast<char*>(std::malloc(2 * line_room));
    if (line == nullptr)
        return;
    written = line + line_room;
    enabled = true;
    write_text(0);
}

void publish_now_playing(const std::uint16_t* units, std::size_t count) {
    if (!enabled)
        return;
    if (count > formatted_title_room)
        count = formatted_title_room;
    write_text(now_playing_line(units, count, line));
}

bool now_playing_on() {
    return enabled;
}

void clear_now_playing() {
    if (enabled)
        write_text(0);
}

void retry_now_playing() {
    if (retries_left == 0)
        return;
    --retries_left;
    if (write_line())
        retries_left = 0;
    else if (retries_left == 0)
        log_failure();
}
