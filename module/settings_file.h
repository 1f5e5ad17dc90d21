// Where tunebridge.cfg is found, and what start-up made of it.
#pragma once

#include "log/log.h"
#include "settings/settings.h"

// Finds the settings file and reads it into settings. Each folder is looked
// in for tunebridge.cfg, then for tunebridge.cfg.txt (a name Windows shows
// without its ".txt"), before the next: beside the module's own file, the
// current directory, beside the game's executable. The lines that could not
// be used are kept for log_settings_file. False when there is none.
bool read_settings_file();

// The path of the settings file read last; empty when none was.
const wchar_t* settings_file_path();

// The folder of the settings file that was read, with the final backslash:
// where tunebridge.log goes, and where other files that belong with the
// settings are found. Empty when no settings file was read.
const wchar_t* settings_file_folder();

// Logs the settings file's path, a name to mend, and every line of it that
// could not be used.
void log_settings_file();

// Logs what the title format holds that a player would want fixed.
void log_title_format();

// What reading the file again found.
struct SettingsReread {
    bool read;           // false: no file could be read in the folder
    unsigned issues;     // its lines that could not be used
    SettingKeys waiting; // keys that wait for the next start, with a new value
};

// Reads the settings file again, from the folder it was found in (by either
// name, so that one renamed as the log asked is found), into into, a copy of
// the running settings: as if the game were starting with it, but a line
// that cannot be used keeps the running value (see reload_base). The keys
// that wait for the next start have their new values in into. The lines that
// could not be used are kept for log_settings_issues, in place of the
// earlier ones.
SettingsReread read_settings_file_again(Settings& into);

// Logs the lines kept that could not be used, after a line when the file
// was too long to be read whole.
void log_settings_issues();

// Makes the configured folder one the game can open (see the README's
// "directory"), or drops it for the game's own MP3 folder; logs what it did.
void settle_configured_folder();

// Logs the MP3 folder in use, and when it does not exist.
void log_folder_in_use();
