// The files for a stream overlay: the now-playing JSON document and the
// playing track's cover. The game's thread hands each change over whole; the
// file writer's thread finds the cover and writes both. Nothing happens
// while the settings name neither.
#pragma once

#include <cstddef>
#include <cstdint>

#include "playback/title.h"

// Takes the files from the settings, relative paths from cfg_folder, and
// hands over the state of nothing playing. A file taken before and named no
// more is left as it stands.
void start_stream_files(const wchar_t* cfg_folder);

// Whether the settings name a JSON file or a cover.
bool stream_files_on();

// A track's fields as the document shows them.
struct StreamTrack {
    TextSpan<std::uint16_t> artist, title, album, year, file, path, gain;
    std::uint32_t track_number; // 0 for none
    std::uint32_t length_ms;
    std::uint32_t index; // from 0
    std::uint32_t count;
    const char* file_path; // where the track's file is read from; null for none
};

// The track that now plays, with the title the now-playing file holds
// (count units as composed).
void publish_stream_track(const StreamTrack& track, const std::uint16_t* units, std::size_t count);

// The player left the station: the last track stays, not playing.
void publish_stream_away();

// Something besides the track changed (shuffle switched): the state again.
void publish_stream_again();
