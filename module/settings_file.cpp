#include "module/settings_file.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "catalogue/system_folders.h"
#include "log/log.h"
#include "settings/settings.h"
#include "text/path.h"
#include "text/utf.h"

namespace {

constexpr char settings_name[] = "tunebridge.cfg";

char found_path[MAX_PATH];
// The folder is the path up to its name; its own copy is made when asked for.
std::size_t found_folder_length = 0;
char* found_folder = nullptr;

// The lines that could not be used, in the log's words, until the log is
// open. Each is allocated when it comes: a room for all of them would weigh
// on the module's file.
constexpr std::size_t issue_text_room = 400;
struct KeptIssue {
    KeptIssue* next;
    char text[1]; // as long as the text needs
};
KeptIssue* first_issue = nullptr;
KeptIssue** issues_end = &first_issue;
unsigned issue_count = 0;

void keep_issue(void*, const SettingsIssue& issue) {
    if (!is_named_settings_issue(++issue_count))
        return;
    char text[issue_text_room];
    const std::size_t length = describe_settings_issue(issue, text, sizeof text);
    auto* kept = static_cast<KeptIssue*>(std::malloc(sizeof(KeptIssue) + length));
    if (kept == nullptr)
        return;
    kept->next = nullptr;
    std::memcpy(kept->text, text, length + 1);
    *issues_end = kept;
    issues_end = &kept->next;
}

bool is_folder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_file(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The folder of a file that module names (null: the executable), with its
// final backslash; false when the path does not fit.
bool folder_of_module(HMODULE module, char (&folder)[MAX_PATH]) {
    const DWORD length = GetModuleFileNameA(module, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    char* name = std::strrchr(folder, '\\');
    if (name == nullptr)
        return false;
    name[1] = '\0';
    return true;
}

// Takes the settings file in folder (empty: the current directory) when
// there is one there.
bool take_settings_file_in(const char* folder) {
    char path[MAX_PATH];
    if (!join_path(folder, settings_name, path, sizeof path))
        return false;
    char* name = nullptr;
    const DWORD length = GetFullPathNameA(path, sizeof found_path, found_path, &name);
    if (length == 0 || length >= sizeof found_path || name == nullptr || !is_file(found_path)) {
        found_path[0] = '\0';
        return false;
    }
    found_folder_length = static_cast<std::size_t>(name - found_path);
    return true;
}

// The text of a wide path in the ANSI code page; false when a character has
// no form there or it does not fit.
bool to_ansi(const wchar_t* wide, char* out, std::size_t room) {
    const std::size_t bytes = utf16_to_system_ansi(reinterpret_cast<const std::uint16_t*>(wide),
                                                   std::wcslen(wide), out, room - 1);
    if (bytes == ansi_unspellable || bytes == ansi_no_room)
        return false;
    out[bytes] = '\0';
    return true;
}

} // namespace

bool read_settings_file() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&read_settings_file), &self);
    char folder[MAX_PATH];
    const bool found =
        (self != nullptr && folder_of_module(self, folder) && take_settings_file_in(folder)) ||
        take_settings_file_in("") ||
        (folder_of_module(nullptr, folder) && take_settings_file_in(folder));
    if (!found)
        return false;
    return read_settings(found_path, keep_issue, nullptr);
}

const char* settings_file_path() {
    return found_path;
}

const char* settings_file_folder() {
    if (found_folder == nullptr) {
        found_folder = static_cast<char*>(std::malloc(found_folder_length + 1));
        if (found_folder == nullptr)
            return "";
        std::memcpy(found_folder, found_path, found_folder_length);
        found_folder[found_folder_length] = '\0';
    }
    return found_folder;
}

void log_settings_file() {
    if (found_path[0] == '\0')
        return;
    log_line("Settings: %s", log_text(found_path).text);
    for (const KeptIssue* kept = first_issue; kept != nullptr; kept = kept->next)
        log_line("%s", log_text(kept->text, true).text);
    if (const unsigned unnamed = unnamed_settings_issues(issue_count))
        log_line("... and %u more lines that could not be used", unnamed);
}

void settle_configured_folder() {
    const char* folder = settings.directory;
    if (!settings.directory_set || !is_utf8_beyond_ascii(folder, std::strlen(folder)) ||
        is_folder(folder))
        return;
    // A settings file saved as UTF-8 (as Notepad saves it now): the folder
    // is opened by the game in the ANSI code page.
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, folder, -1, wide, MAX_PATH) <= 0)
        return;
    char ansi[MAX_PATH];
    if (to_ansi(wide, ansi, sizeof ansi)) {
        if (is_folder(ansi)) {
            log_line("The folder is read as UTF-8 text");
            set_directory(settings, ansi, std::strlen(ansi));
        }
        return;
    }
    wchar_t short_path[MAX_PATH];
    const DWORD length = GetShortPathNameW(wide, short_path, MAX_PATH);
    if (length > 0 && length < MAX_PATH && to_ansi(short_path, ansi, sizeof ansi) &&
        std::strlen(ansi) < directory_room - 1) {
        log_line("The folder %s has letters the game cannot use: its short name %s is used", folder,
                 log_text(ansi).text);
        set_directory(settings, ansi, std::strlen(ansi));
        return;
    }
    log_line("The folder %s has letters the game cannot use, and no short name: the game's own MP3 "
             "folder stays",
             folder);
    settings.directory_set = false;
}

void log_folder_in_use() {
    if (!settings.directory_set) {
        log_line("MP3 folder: the game's own (MP3 in the game's folder)");
        return;
    }
    // A relative folder is found from the folder the game runs in when it
    // builds its list, which need not be the current one now.
    if (!is_absolute_path(settings.directory)) {
        log_line("MP3 folder: %s", log_text(settings.directory).text);
        return;
    }
    const ShownFolder shown = shown_folder(settings.directory);
    log_line("MP3 folder: %s", shown.text.text);
    if (!shown.exists)
        log_line("The MP3 folder %s does not exist: the MP3 player will have no tracks",
                 shown.text.text);
}
