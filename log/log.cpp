#include "log/log.h"

#include <windows.h>

#include <cstdarg>
#include <cstring>

#include "text/format.h"
#include "text/utf.h"

namespace {

HANDLE log_file = INVALID_HANDLE_VALUE;
std::size_t log_written = 0;
bool log_full = false;
bool line_taken = false;

constexpr char line_end[] = "\r\n";
// The longest line; a longer one is cut.
constexpr std::size_t line_room = 2048;

void write_out(const char* bytes, std::size_t count) {
    DWORD done = 0;
    WriteFile(log_file, bytes, static_cast<DWORD>(count), &done, nullptr);
    log_written += count;
}

} // namespace

bool open_log(const wchar_t* path) {
    // Shared for reading, so that the player can look while the game runs,
    // and for deleting, so that the folder can still be cleared.
    log_file =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    log_written = 0;
    log_full = false;
    return log_file != INVALID_HANDLE_VALUE;
}

bool log_is_on() {
    return log_file != INVALID_HANDLE_VALUE;
}

void log_line(const char* format, ...) {
    if (log_file == INVALID_HANDLE_VALUE || log_full)
        return;
    char line[line_room + sizeof line_end];
    std::va_list arguments;
    va_start(arguments, format);
    std::size_t length = format_text_list(line, line_room, format, arguments);
    va_end(arguments);
    std::memcpy(line + length, line_end, sizeof line_end - 1);
    length += sizeof line_end - 1;
    // The file writer's thread logs too, now and then: one line at a time.
    while (__atomic_exchange_n(&line_taken, true, __ATOMIC_ACQUIRE))
        Sleep(0);
    if (!log_full && !fits_in_log(log_written, length)) {
        log_full = true;
        write_out(log_full_line, sizeof log_full_line - 1);
    } else if (!log_full) {
        write_out(line, length);
    }
    __atomic_store_n(&line_taken, false, __ATOMIC_RELEASE);
}

LogText log_text(const char* text, bool may_be_utf8) {
    LogText out{};
    const std::size_t length = std::strlen(text);
    bool ascii = true;
    for (std::size_t i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii || (may_be_utf8 && is_utf8_beyond_ascii(text, length))) {
        format_text(out.text, sizeof out.text, "%s", text);
        return out;
    }
    // This holds 768 units. A longer text makes the conversion return 0, and the result is then
    // empty, not cut.
    wchar_t wide[sizeof out.text / 2];
    const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, sizeof wide / sizeof *wide);
    if (units <= 0 ||
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.text, sizeof out.text, nullptr, nullptr) <= 0)
        out.text[0] = '\0';
    return out;
}

LogText log_text(const wchar_t* text) {
    LogText out{};
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out.text, sizeof out.text, nullptr, nullptr) <= 0)
        out.text[0] = '\0';
    return out;
}

ShownFolder shown_folder(const char* folder) {
    ShownFolder shown;
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(folder, sizeof full, full, nullptr);
    // GetFullPathNameA returns 0 on failure and the size it needs when the buffer is too small; in
    // both cases the folder is shown as it was given.
    shown.text = log_text(length > 0 && length < sizeof full ? full : folder);
    // A file is found by its name alone: with a separator after it, the
    // system finds nothing there. A drive's root keeps its own.
    char bare[MAX_PATH];
    std::size_t bare_length = strnlen(folder, sizeof bare - 1);
    std::memcpy(bare, folder, bare_length);
    // "C:\MP3\" becomes "C:\MP3", but "C:\" stays, since "C:" would mean the drive's current
    // folder. The length test keeps a lone "\".
    if (bare_length > 1 && (bare[bare_length - 1] == '\\' || bare[bare_length - 1] == '/') &&
        bare[bare_length - 2] != ':')
        --bare_length;
    bare[bare_length] = '\0';
    const DWORD attributes = GetFileAttributesA(bare);
    // When nothing stands at the path, or its attributes cannot be read, exists and is_file are
    // both false.
    shown.exists =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    shown.is_file =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return shown;
}
