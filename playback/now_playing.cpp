#include "playback/now_playing.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "log/log.h"
#include "playback/now_playing_text.h"
#include "settings/settings.h"
#include "text/path.h"
#include "writer/file_writer.h"

namespace {

// Room for a settings value taken from the longest folder the system gives.
constexpr std::size_t path_room = MAX_PATH + settings_line_room;
constexpr std::size_t line_room = now_playing_line_room(formatted_title_room);

// What the file is to hold, handed to the file writer whole.
struct LineState {
    wchar_t path[path_room];
    std::size_t length;
    char line[line_room];
};

// The game's thread's: the file the settings name.
wchar_t file_path[path_room];
std::size_t file_path_length = 0;
bool enabled = false;
int output = -1;

// The writer's: the text the file holds once a write went through, so that a
// change of track that shows the same title writes nothing. From the heap:
// in the module's data it would weigh its file down by its size.
char* written = nullptr;
std::size_t written_length = 0;
bool written_known = false;
wchar_t written_path[path_room];
// The log names each cause once a file, not at every track.
unsigned failures_logged = 0;
static_assert(now_playing_failure_kinds <= 32, "a bit for each cause");

PathKind kind_at(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::file;
}

NowPlayingFailure find_failure(const wchar_t* path, const ReplaceResult& result,
                               wchar_t (&folder)[path_room]) {
    std::memcpy(folder, path, sizeof folder);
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
    const PathKind path_kind = kind_at(path);
    DWORD probe_error = 0;
    if (path_kind == PathKind::file && result.error == ERROR_ACCESS_DENIED) {
        const HANDLE file =
            CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            probe_error = GetLastError();
        else
            CloseHandle(file);
    }
    return now_playing_failure(path_kind, folder_kind, result.short_write, result.error,
                               probe_error);
}

// On the file writer's thread: the line goes to the file unless it holds it.
bool write_line(void*, const void* state, bool last_try) {
    const LineState& s = *static_cast<const LineState*>(state);
    if (std::wcscmp(s.path, written_path) != 0) {
        // A file taken before is emptied and left alone from then on.
        if (written_known && written_length > 0) {
            wchar_t old_temp[path_room + temp_suffix_units];
            temp_path_beside(written_path, old_temp);
            replace_whole_file(written_path, old_temp, nullptr, 0);
        }
        std::memcpy(written_path, s.path, sizeof written_path);
        written_known = false;
        failures_logged = 0;
    }
    if (written_known && s.length == written_length && std::memcmp(s.line, written, s.length) == 0)
        return true;
    wchar_t temp[path_room + temp_suffix_units];
    temp_path_beside(s.path, temp);
    const ReplaceResult result = replace_whole_file(s.path, temp, s.line, s.length);
    if (!result.done)
        return note_write_failure(s.path, result, last_try, failures_logged);
    std::memcpy(written, s.line, s.length);
    written_length = s.length;
    written_known = true;
    return true;
}

// The game ends: its file is emptied.
void end_line(void*, const void* last, bool) {
    if (last == nullptr)
        return;
    const LineState& s = *static_cast<const LineState*>(last);
    replace_whole_file_at_end(s.path, nullptr, 0);
}

// The state for the file taken, its line filled by fill; handed over.
template <typename Fill>
void hand_over_line(Fill fill) {
    LineState& s = *static_cast<LineState*>(writer_state(output));
    std::memcpy(s.path, file_path, (file_path_length + 1) * sizeof *file_path);
    s.length = fill(s.line);
    hand_over(output);
}

void hand_over_empty() {
    hand_over_line([](char*) { return std::size_t{0}; });
}

// The file the settings name, a relative path from cfg_folder; false when
// the path does not fit.
bool take_path(const wchar_t* cfg_folder) {
    wchar_t name[settings_line_room];
    if (MultiByteToWideChar(settings.now_playing_utf8 ? CP_UTF8 : CP_ACP, 0, settings.now_playing,
                            -1, name, settings_line_room) <= 0 ||
        !resolve_path(cfg_folder, name, file_path, path_room))
        return false;
    file_path_length = std::wcslen(file_path);
    return true;
}

} // namespace

bool note_write_failure(const wchar_t* path, const ReplaceResult& result, bool last_try,
                        unsigned& logged) {
    wchar_t folder[path_room];
    const NowPlayingFailure failure = find_failure(path, result, folder);
    const bool passes = may_pass(failure);
    const unsigned bit = 1u << static_cast<unsigned>(failure);
    if ((passes && !last_try) || (logged & bit) != 0)
        return !passes;
    logged |= bit;
    char text[2 * sizeof(LogText)];
    describe_now_playing_failure(failure, log_text(path).text, log_text(folder).text, result.error,
                                 text, sizeof text);
    log_line("%s", text);
    return true;
}

void start_now_playing(const wchar_t* cfg_folder) {
    if (enabled) {
        // Nothing is written to the file left behind any more.
        hand_over_empty();
        enabled = false;
    }
    if (settings.now_playing[0] == 0 || !take_path(cfg_folder))
        return;
    if (output < 0) {
        written = static_cast<char*>(std::malloc(line_room));
        if (written == nullptr)
            return;
        output = add_writer_output(WriterOutput{nullptr, write_line, end_line}, sizeof(LineState));
    }
    if (output < 0)
        return;
    enabled = true;
    hand_over_empty();
}

void publish_now_playing(const std::uint16_t* units, std::size_t count) {
    if (!enabled)
        return;
    if (count > formatted_title_room)
        count = formatted_title_room;
    hand_over_line([&](char* line) { return now_playing_line(units, count, line); });
}

bool now_playing_on() {
    return enabled;
}

void clear_now_playing() {
    if (enabled)
        hand_over_empty();
}
