// tunebridge.log: what the module found and did, for the player to read.
// A few lines at start-up and one a list build; never one a frame or a track.
#pragma once

#include <cstddef>

// The log stays under this size; the lines that would not fit are dropped,
// and one last line says so.
inline constexpr std::size_t log_size_limit = 64 * 1024;
inline constexpr char log_full_line[] = "The log is full (64 KiB): later lines are left out.\r\n";

// Whether a line of length bytes (its line end included) may follow written
// bytes: room is always kept for the line that says the log is full.
constexpr bool fits_in_log(std::size_t written, std::size_t length) {
    return written + length + (sizeof log_full_line - 1) < log_size_limit;
}

// Starts the log at path anew. False, with the log off, when the file cannot
// be written (a read-only folder): the module then runs without one.
bool open_log(const wchar_t* path);

// True once open_log has succeeded.
bool log_is_on();

// One line of UTF-8 text, printf-style; the line end (CR LF) is added.
// Nothing happens while the log is off or once it is full.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text for the log in UTF-8. With may_be_utf8, text that is well-formed
// UTF-8 already is taken as it is (a settings file saved as UTF-8); anything
// else is taken to be in the ANSI code page, as the system's file names are.
struct LogText {
    char text[1536];
};
LogText log_text(const char* text, bool may_be_utf8 = false);
// A path the system gave in wide characters, in UTF-8.
LogText log_text(const wchar_t* text);

// A folder as the log names it: its full path in UTF-8, whether it exists,
// and whether a file stands there instead.
struct ShownFolder {
    LogText text;
    bool exists;
    bool is_file;
};
ShownFolder shown_folder(const char* folder);
