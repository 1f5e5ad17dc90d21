#include "module/list_build.h"

#include <cstring>

#include "catalogue/tag.h"
#include "host/host.h"
#include "log/log.h"
#include "playback/advance.h"
#include "playback/stream_volume.h"
#include "settings/settings.h"
#include "text/format.h"

namespace {

void log_no_tracks() {
    const char* folder_text = &host::at<const char>(host::folder_text);
    char folder[host::folder_text_size];
    const std::size_t length = strnlen(folder_text, sizeof folder - 1);
    std::memcpy(folder, folder_text, length);
    folder[length] = '\0';
    const ShownFolder shown = shown_folder(folder);
    log_line("The MP3 player has no tracks: none found in %s%s", shown.text.text,
             shown.exists ? "" : " (the folder does not exist)");
}

void log_counts(const CatalogueCounts& c) {
    if (c.out_of_memory)
        log_line("Out of memory after %u tracks: the others show their file names", c.tracks);
    char id3v2_part[40] = "not read (id3v2 is off)";
    if (settings.id3v2)
        format_text(id3v2_part, sizeof id3v2_part, "%u", c.id3v2);
    log_line("MP3 list: %u track%s; ID3v1 tags: %u; ID3v2 tags: %s; shortcuts: %u (%u to a file "
             "that cannot be read); files that cannot be opened: %u",
             c.tracks, c.tracks == 1 ? "" : "s", c.id3v1, id3v2_part, c.shortcuts,
             c.unreadable_targets, c.unopened);
}

} // namespace

void after_list_built() {
    const CatalogueCounts counts = build_tag_catalogue();
    track_list_rebuilt();
    forget_track_levels();
    if (!log_is_on())
        return;
    if (counts.tracks == 0 && !counts.out_of_memory)
        log_no_tracks();
    else
        log_counts(counts);
}
