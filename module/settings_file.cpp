#include "module/settings_file.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "catalogue/system_folders.h"
#include "log/log.h"
#include "playback/advance.h"
#include "playback/title_format.h"
#include "settings/settings.h"
#include "text/path.h"
#include "text/utf.h"

namespace {

constexpr const wchar_t* settings_names[] = {L"tunebridge.cfg", L"tunebridge.cfg.txt"};

wchar_t found_path[MAX_PATH];
// The folder is the path up to its name.
wchar_t found_folder[MAX_PATH];
// The name found: settings_names[found_name].
std::size_t found_name = 0;
// The settings before the file was read and as it gave them at start-up,
// from the heap: in the module's data they would weigh its file down.
Settings* defaults = nullptr;
Settings* started = nullptr;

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
// The file read last was longer than the module reads.
bool file_cut = false;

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

void forget_issues() {
    while (first_issue != nullptr) {
        KeptIssue* next = first_issue->next;
        std::free(first_issue);
        first_issue = next;
    }
    issues_end = &first_issue;
    issue_count = 0;
}

bool is_file(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The folder of a file that module names (null: the executable), with its
// final backslash; false when the path does not fit.
bool folder_of_module(HMODULE module, wchar_t (&folder)[MAX_PATH]) {
    const DWORD length = GetModuleFileNameW(module, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    wchar_t* name = std::wcsrchr(folder, L'\\');
    if (name == nullptr)
        return false;
    name[1] = L'\0';
    return true;
}

// Takes the settings file in folder (empty: the current directory) when
// there is one there, by either name.
bool take_settings_file_in(const wchar_t* folder) {
    for (std::size_t which = 0; which < sizeof settings_names / sizeof *settings_names; ++which) {
        wchar_t path[MAX_PATH];
        if (!join_path(folder, settings_names[which], path, MAX_PATH))
            return false;
        wchar_t* name = nullptr;
        const DWORD length = GetFullPathNameW(path, MAX_PATH, found_path, &name);
        if (length > 0 && length < MAX_PATH && name != nullptr && is_file(found_path)) {
            const std::size_t folder_length = static_cast<std::size_t>(name - found_path);
            std::memcpy(found_folder, found_path, folder_length * sizeof *found_path);
            found_folder[folder_length] = L'\0';
            found_name = which;
            return true;
        }
    }
    found_path[0] = L'\0';
    return false;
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

bool is_folder(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether the game finds a folder at path, and its full path. The game
// reads a relative one from the folder it runs in, which is its own: while
// the module loads, the current directory may be another (an ASI loader
// makes it scripts\ for a plugin there), so the game's folder is looked in
// too.
bool game_finds_folder(const wchar_t* path, wchar_t (&full)[MAX_PATH]) {
    const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    if (length > 0 && length < MAX_PATH && is_folder(full))
        return true;
    wchar_t game[MAX_PATH];
    return !is_absolute_path(path) && folder_of_module(nullptr, game) &&
           resolve_path(game, path, full, MAX_PATH) && is_folder(full);
}

// The folder text in wide characters, read in code_page; false when it is
// not text of that code page.
bool widen(const char* text, UINT code_page, wchar_t (&wide)[MAX_PATH]) {
    return MultiByteToWideChar(code_page, code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text,
                               -1, wide, MAX_PATH) > 0;
}

} // namespace

bool read_settings_file() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&read_settings_file), &self);
    wchar_t folder[MAX_PATH];
    const bool found =
        (self != nullptr && folder_of_module(self, folder) && take_settings_file_in(folder)) ||
        take_settings_file_in(L"") ||
        (folder_of_module(nullptr, folder) && take_settings_file_in(folder));
    if (!found)
        return false;
    defaults = static_cast<Settings*>(std::malloc(2 * sizeof(Settings)));
    if (defaults != nullptr) {
        *defaults = settings;
        started = defaults + 1;
    }
    SettingsFileRead read;
    read_settings(found_path, settings, read, keep_issue, nullptr);
    file_cut = read.cut;
    if (started != nullptr)
        *started = settings;
    return true;
}

const wchar_t* settings_file_path() {
    return found_path;
}

const wchar_t* settings_file_folder() {
    return found_folder;
}

void log_settings_file() {
    if (found_path[0] == L'\0')
        return;
    log_line("Settings: %s", log_text(found_path).text);
    if (found_name != 0)
        log_line("The settings file is named tunebridge.cfg.txt: rename it tunebridge.cfg (Windows "
                 "hides the .txt of a name)");
    log_settings_issues();
}

void log_title_format() {
    if (!settings.title_format_set)
        return;
    std::uint16_t units[settings_line_room];
    const std::size_t length = title_format_units(units, settings_line_room);
    const TitleFormatCheck check = check_title_format({units, length});
    char line[200];
    for (unsigned which = 0; describe_title_format_check(check, which, line, sizeof line) > 0;
         ++which)
        log_line("%s", line);
}

SettingsReread read_settings_file_again(Settings& into) {
    forget_issues();
    SettingsReread reread{false, 0, 0};
    if (defaults == nullptr || found_folder[0] == L'\0' || !take_settings_file_in(found_folder))
        return reread;
    reload_base(into, *defaults);
    // read_settings leaves it as it is when the file cannot be opened.
    SettingsFileRead read;
    reread.read = read_settings(found_path, into, read, keep_issue, nullptr);
    file_cut = read.cut;
    reread.waiting = settle_reloaded_settings(into, read.named, *defaults, *started);
    reread.issues = issue_count;
    return reread;
}

void log_settings_issues() {
    if (file_cut)
        log_line("The settings file is over %u MiB: only the lines within its first %u MiB are "
                 "read",
                 static_cast<unsigned>(settings_file_most >> 20),
                 static_cast<unsigned>(settings_file_most >> 20));
    for (const KeptIssue* kept = first_issue; kept != nullptr; kept = kept->next)
        log_line("%s", log_text(kept->text, true).text);
    if (const unsigned unnamed = unnamed_settings_issues(issue_count))
        log_line("... and %u more lines that could not be used", unnamed);
}

void settle_configured_folder() {
    const char* folder = settings.directory;
    wchar_t wide[MAX_PATH];
    wchar_t full[MAX_PATH];
    if (!settings.directory_set || !is_utf8_beyond_ascii(folder, std::strlen(folder)) ||
        (widen(folder, CP_ACP, wide) && game_finds_folder(wide, full)))
        return;
    // A settings file saved as UTF-8 (as Notepad saves it now): the folder
    // is opened by the game in the ANSI code page.
    if (!widen(folder, CP_UTF8, wide))
        return;
    char ansi[MAX_PATH];
    const bool found = game_finds_folder(wide, full);
    if (to_ansi(wide, ansi, sizeof ansi)) {
        if (found) {
            log_line("The folder is read as UTF-8 text");
            set_directory(settings, ansi, std::strlen(ansi));
        }
        return;
    }
    wchar_t short_path[MAX_PATH];
    const DWORD length = found ? GetShortPathNameW(full, short_path, MAX_PATH) : 0;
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
        log_line("The MP3 folder %s %s: the MP3 player will have no tracks", shown.text.text,
                 shown.is_file ? "is a file, not a folder" : "does not exist");
}
