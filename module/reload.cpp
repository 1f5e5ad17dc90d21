/*
 * Brings a changed settings file into the running game. The file is read over a copy of the live
 * settings, the copy then replaces them, and the parts that depend on them are set up again from
 * the new values. A failed read returns before anything live is touched.
 */
#include "module/reload.h"

#include <windows.h>

#include <cstring>

#include "host/host.h"
#include "log/log.h"
#include "module/settings_file.h"
#include "module/start_up.h"
#include "playback/advance.h"
#include "playback/now_playing.h"
#include "playback/stream_files.h"
#include "settings/settings.h"
#include "text/format.h"

namespace {

// Room for the on-screen words, within the game's 89 characters.
constexpr std::size_t notice_room = 80;

// The part of the log the reload writes, when the file says log 1; the log
// is started when start-up wrote none.
bool log_reload(const Settings& reloaded, SettingKeys waiting) {
    if (!reloaded.log)
        return false;
    wchar_t path[MAX_PATH];
    // A log that is already open is kept; the path is looked up only to start one.
    if (!log_is_on() && (!log_path(path) || !open_log(path)))
        return false;
    log_line("Settings reloaded: %s", log_text(settings_file_path()).text);
    log_settings_issues();
    for (std::size_t place = 0; place < setting_key_count; ++place) {
        // Bit number place stands for the setting at that place: waiting = 5 (binary 101) notes
        // places 0 and 2.
        if ((waiting >> place & 1) == 0)
            continue;
        char note[settings_line_room + 80];
        describe_waiting_setting(reloaded, place, note, sizeof note);
        log_line("%s", log_text(note, true).text);
    }
    return true;
}

} // namespace

void reload_settings() {
    Settings reloaded = settings;
    const SettingsReread reread = read_settings_file_again(reloaded);
    if (!reread.read) {
        log_line("Settings not reloaded: no tunebridge.cfg can be read in %s",
                 log_text(settings_file_folder()).text);
        show_notice_before_title("Settings not reloaded: tunebridge.cfg cannot be read");
        return;
    }
    // Logged before the waiting keys get their running values back, as the notes describe the
    // values just read.
    const bool logged = log_reload(reloaded, reread.waiting);
    keep_waiting_settings(reloaded, settings);

    // Kept for the comparisons below, since the next line overwrites the live settings.
    const Settings before = settings;
    settings = reloaded;
    if (logged)
        log_title_format();
    set_title_layout();
    set_title_countdown();
    take_stream_volume_call();
    // From now on the title stays, as after a start with show_always: the
    // display is turned on for it when nothing shows.
    std::uint8_t& countdown = host::at<std::uint8_t>(host::display_countdown);
    // Only a countdown at 0 is raised; a title already showing keeps its remaining count.
    if (settings.show_always && !before.show_always && countdown == 0)
        countdown = 1;
    if (std::strcmp(before.now_playing, settings.now_playing) != 0 ||
        before.now_playing_utf8 != settings.now_playing_utf8)
        start_now_playing(settings_file_folder());
    // These four settings share one restart, so a change to any of them starts the stream files
    // again, and a reload that leaves them alone does not.
    if (std::strcmp(before.now_playing_json, settings.now_playing_json) != 0 ||
        before.now_playing_json_utf8 != settings.now_playing_json_utf8 ||
        std::strcmp(before.cover_art, settings.cover_art) != 0 ||
        before.cover_art_utf8 != settings.cover_art_utf8)
        start_stream_files(settings_file_folder());

    char notice[notice_room] = "Settings reloaded";
    // Two unused lines give "Settings reloaded: 2 lines not used", pointing to the log only when
    // this reload wrote to it.
    if (reread.issues > 0)
        format_text(notice, sizeof notice, "Settings reloaded: %u line%s not used%s", reread.issues,
                    reread.issues == 1 ? "" : "s", logged ? " (see tunebridge.log)" : "");
    show_notice_before_title(notice);
}
