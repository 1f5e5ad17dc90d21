/*
 * Runs on both sides of the game's list-building routine. The first half starts the clock and the
 * answers to the folder walk and stream calls; the second ends those answers, rebuilds the tracks
 * from what the walk handed over and logs the result. The halves share build_start, so each build
 * needs both, in that order.
 */
#include "module/list_build.h"

#include <windows.h>

#include <cstring>

#include "catalogue/walk_log_text.h"
#include "host/host.h"
#include "library/library_cache.h"
#include "library/tracks.h"
#include "log/log.h"
#include "module/game_walk.h"
#include "module/resume.h"
#include "module/stream_answer.h"
#include "playback/advance.h"
#include "settings/settings.h"
#include "text/format.h"
#include "text/path.h"

namespace {

// The tick count is enough for a build that takes a good part of a second.
DWORD build_start = 0;

void log_no_tracks(const char* folder, const AnsweredWalk* walk) {
    const ShownFolder shown = shown_folder(folder);
    // The first reason that fits wins. Without an answered walk a folder that could not be opened
    // cannot be told apart, so it counts as having nothing to play.
    const EmptyFolder why = shown.is_file   ? EmptyFolder::a_file
                            : !shown.exists ? EmptyFolder::missing
                            : walk != nullptr && walk->findings.folder_not_opened
                                ? EmptyFolder::not_opened
                                : EmptyFolder::nothing_to_play;
    char line[sizeof(LogText) + 128];
    no_tracks_line(line, sizeof line, shown.text.text, why);
    log_line("%s", line);
}

void log_counts(const CatalogueCounts& c) {
    if (c.out_of_memory)
        log_line("Out of memory after %u tracks: the others show their file names", c.tracks);
    char id3v2_part[40] = "not read (id3v2 is off)";
    if (settings.id3v2)
        format_text(id3v2_part, sizeof id3v2_part, "%u", c.id3v2);
    log_line("MP3 list: %u track%s; ID3v1 tags: %u; ID3v2 tags: %s; shortcuts: %u (%u to a file "
             "that cannot be read); tags that could not be read: %u",
             c.tracks, c.tracks == 1 ? "" : "s", c.id3v1, id3v2_part, c.shortcuts,
             c.unreadable_targets, c.unopened);
}

void log_walk_line(void*, const char* line) {
    log_line("%s", line);
}

void log_list_build(const CatalogueCounts& counts, AnsweredWalk* walk, std::uint32_t build_ms) {
    // The folder the game read: empty, it is the current directory.
    char folder_text[host::folder_text_size];
    const char* folder = walk != nullptr ? walk->folder : folder_text;
    if (walk == nullptr) {
        const char* text = &host::at<const char>(host::folder_text);
        // The cap leaves room for the terminator, even when the host's text fills its whole
        // buffer.
        const std::size_t length = strnlen(text, sizeof folder_text - 1);
        std::memcpy(folder_text, text, length);
        folder_text[length] = '\0';
    }
    if (folder[0] == '\0')
        folder = ".\\";
    // An empty list after memory ran out goes to the counts instead, since the folder is not the
    // cause.
    if (counts.tracks == 0 && !counts.out_of_memory) {
        log_no_tracks(folder, walk);
    } else {
        // A relative folder is found from wherever the game runs by now.
        if (!is_absolute_path(folder))
            log_line("MP3 folder for this list build: %s", shown_folder(folder).text.text);
        log_counts(counts);
    }
    if (walk == nullptr)
        return;
    // Adds to the findings that describe_walk reads next, so it has to come first.
    count_walk_files_below();
    describe_walk(walk->findings, build_ms, log_walk_line, nullptr);
}

} // namespace

void before_list_build() {
    build_start = GetTickCount();
    start_answering_walk();
    start_answering_streams();
}

void after_list_built() {
    stop_answering_streams();
    stop_answering_walk();
    AnsweredWalk* walk = answered_walk();
    const CatalogueCounts counts = walk != nullptr ? rebuild_tracks(&walk->handed, &walk->findings)
                                                   : rebuild_tracks(nullptr, nullptr);
    track_list_rebuilt();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives
    // 0x200, 512 ms. Taken before logging, so the log's extra walk is not counted.
    const std::uint32_t build_ms = GetTickCount() - build_start;
    if (log_is_on())
        log_list_build(counts, walk, build_ms);
    library_cache_build_end(counts.tracks);
    // The log above still reads the walk's findings, so they are let go only here.
    forget_answered_walk();
    resume_after_list_build();
}
