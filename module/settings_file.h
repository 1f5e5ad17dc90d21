// Where tunebridge.cfg is found, and what start-up made of it.
#pragma once

#include "log/log.h"

// Finds the settings file and reads it into settings. The first
// tunebridge.cfg that exists is read: beside the module's own file, in the
// current directory, beside the game's executable. The lines that could not
// be used are kept for log_settings_file. False when there is none.
bool read_settings_file();

// The full path of the settings file that was read; empty when none was.
const char* settings_file_path();
// Its folder, with the final backslash: where tunebridge.log goes, and
// where other files that belong with the settings are found. Empty when no
// settings file was read.
const char* settings_file_folder();

// Logs the settings file's path and every line of it that could not be used.
void log_settings_file();

// Makes the configured folder one the game can open (see the README's
// "directory"), or drops it for the game's own MP3 folder; logs what it did.
void settle_configured_folder();

// Logs the MP3 folder in use, and when it does not exist.
void log_folder_in_use();
