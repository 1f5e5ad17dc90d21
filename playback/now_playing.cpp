#include "playback/now_playing.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "module/cfg_path.h"
#include "playback/now_playing_text.h"
#include "settings/settings.h"

namespace {

constexpr char temp_suffix[] = ".tmp";
// Room for a settings value taken from the longest folder the system gives.
constexpr std::size_t path_room = MAX_PATH + settings_line_room;

char file_path[path_room];
char temp_path[path_room + sizeof temp_suffix - 1];
bool enabled = false;

// The line of a title, and the text the file holds once a write went
// through, so that a change of track that shows the same title writes
// nothing. From the heap: in the module's data they would weigh its file
// down by their size.
constexpr std::size_t line_room = now_playing_bytes(formatted_title_room);
char* line = nullptr;
char* written = nullptr;
std::size_t written_length = 0;
bool written_known = false;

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

void write_text(const char* bytes, std::size_t count) {
    if (!enabled ||
        (written_known && count == written_length && std::memcmp(bytes, written, count) == 0))
        return;
    // A file that cannot be written is skipped; the next change tries again.
    if (!replace_file(bytes, count))
        return;
    std::memcpy(written, bytes, count);
    written_length = count;
    written_known = true;
}

} // namespace

void start_now_playing(const char* cfg_folder) {
    if (settings.now_playing[0] == 0 ||
        !path_from_cfg_folder(cfg_folder, settings.now_playing, file_path, sizeof file_path))
        return;
    line = static_cast<char*>(std::malloc(2 * line_room));
    if (line == nullptr)
        return;
    written = line + line_room;
    enabled = true;
    std::memcpy(temp_path, file_path, std::strlen(file_path));
    std::strcpy(temp_path + std::strlen(file_path), temp_suffix);
    write_text("", 0);
}

void publish_now_playing(const std::uint16_t* units, std::size_t count) {
    if (!enabled)
        return;
    if (count > formatted_title_room)
        count = formatted_title_room;
    write_text(line, now_playing_line(units, count, line));
}

void clear_now_playing() {
    write_text("", 0);
}
