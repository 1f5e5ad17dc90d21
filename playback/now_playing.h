// The now-playing file: the playing track's title, kept in a file that a
// streaming program shows. Nothing happens while the settings name no file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "settings/settings.h"
#include "writer/file_writer.h"

// Room for the longest title the module composes: a format that names the
// longest field (a shortcut target's name) as often as a settings line can,
// and the format's own text.
inline constexpr std::size_t formatted_title_room =
    settings_line_room / 6 * host::shortcut_target_room + settings_line_room;

// Takes the file from the settings, a relative path from cfg_folder (the
// folder the settings file was read from), and empties it: nothing plays
// yet. The name is UTF-8 or in the ANSI code page, as the settings say. A
// file taken before is emptied and left alone from then on.
void start_now_playing(const wchar_t* cfg_folder);

// The title of the track that now plays, as composed, before it is fitted
// to the game's font (at most formatted_title_room units are taken); the
// file writer replaces the file only when its text changes, and tries a
// write that failed again.
void publish_now_playing(const std::uint16_t* units, std::size_t count);

// Whether the settings name a file that the module writes.
bool now_playing_on();

// Nothing plays: the file is left empty (at the end of the game, by the
// file writer's end).
void clear_now_playing();

// On the file writer's thread, for a file of the now-playing kind whose
// write failed: false while it is worth trying again (a cause that may
// pass, tries left). Once the tries are over, the log names the cause, once
// for each bit of logged.
bool note_write_failure(const wchar_t* path, const ReplaceResult& result, bool last_try,
                        unsigned& logged);
