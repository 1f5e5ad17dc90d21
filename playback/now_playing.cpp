#include "playback/now_playing.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "log/log.h"
#include "playback/now_playing_text.h"
#include "settings/settings.h"
#include "text/path.h"

namespace {

constexpr char temp_suffix[] = ".tmp";
// Room for a settings value taken from the longest folder the system gives.
constexpr std::size_t path_room = MAX_PATH + settings_line_room;

char file_path[path_room];
char temp_path[path_room + sizeof temp_suffix - 1];
bool enabled = false;

// The text the file is to hold (the line of a title, or nothing), and the
// text it holds once a write went through, so that a change of track that
// shows the same title writes nothing. From the heap: in the module's data
// they would weigh its file down by their size.
constexpr std::size_t line_room = now_playing_bytes(formatted_title_room);
char* line = nullptr;
std::size_t line_length = 0;
char* written = nullptr;
std::size_t written_length = 0;
bool written_known = false;

// A write that failed (a reader that held the file open at that moment, on
// Windows) is tried again in the frames that follow, as many times at most;
// a file that cannot be written at all is then left alone until the next
// change.
constexpr int frames_to_retry = 30;
int retries_left = 0;
// The log names a file that cannot be written once, not at every track.
bool gave_up_logged = false;

// A reader of the file sees the old text or the new one, never a part: the
// text goes to a file of its own beside it, which then takes its place.
bool replace_file(const char* bytes, std::size_t count) {
    const HANDLE file = CreateFileA(temp_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    const bool whole =
        count == 0 ||
        (WriteFile(file, bytes, static_cast<DWORD>(count), &done, nullptr) && done == count);
    CloseHandle(file);
    if (whole && MoveFileExA(temp_path, file_path, MOVEFILE_REPLACE_EXISTING))
        return true;
    DeleteFileA(temp_path);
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
    retries_left = write_line() ? 0 : frames_to_retry;
}

} // namespace

void start_now_playing(const char* cfg_folder) {
    if (settings.now_playing[0] == 0 ||
        !resolve_path(cfg_folder, settings.now_playing, file_path, sizeof file_path))
        return;
    line = static_cast<char*>(std::malloc(2 * line_room));
    if (line == nullptr)
        return;
    written = line + line_room;
    enabled = true;
    std::memcpy(temp_path, file_path, std::strlen(file_path));
    std::strcpy(temp_path + std::strlen(file_path), temp_suffix);
    write_text(0);
}

void publish_now_playing(const std::uint16_t* units, std::size_t count) {
    if (!enabled)
        return;
    if (count > formatted_title_room)
        count = formatted_title_room;
    write_text(now_playing_line(units, count, line));
}

void clear_now_playing() {
    if (enabled)
        write_text(0);
}

void retry_now_playing() {
    if (retries_left == 0)
        return;
    --retries_left;
    if (write_line()) {
        retries_left = 0;
    } else if (retries_left == 0 && !gave_up_logged) {
        gave_up_logged = true;
        log_line("Now playing: %s cannot be written; it is left as it is.",
                 log_text(file_path).text);
    }
}
