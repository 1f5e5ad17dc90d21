// Albums as a music player has them: the folder a track is in. The albums of
// the list in list order, the ways from one to the next or the one before,
// and with shuffle, rounds of albums and a history of the albums played.
// Pure: the binding gives the tracks' paths and keeps the records.
#pragma once

#include <cstddef>
#include <cstdint>

// The album part of a track's path below the MP3 folder: the folders, up to
// and with the last backslash (or slash); 0 for a file of the MP3 folder
// itself.
std::size_t album_folder_length(const char* path, std::size_t length);

// The albums of a list of tracks, each a run of tracks in one folder, in
// list order (the game lists each folder's files together, one after
// another). first_tracks holds each album's first track, ascending, from 0.
struct AlbumList {
    std::uint32_t track_count;
    std::uint32_t album_count;
    std::uint32_t* first_tracks; // album_count entries; null while empty
    std::uint32_t room;
};

// The path below the MP3 folder of the track at index; false when there is
// none (the list ended early), which ends the albums there.
using TrackPathSource = bool (*)(void* context, std::uint32_t index, const char*& path,
                                 std::size_t& length);

// The albums of count tracks, their paths from the source; with one_album,
// the whole list is one album and no path is asked for. A list that could
// not be had (no memory) has no album, as an empty one; list's memory is
// taken anew.
void build_album_list(AlbumList& list, std::uint32_t count, bool one_album, TrackPathSource source,
                      void* context);
void free_album_list(AlbumList& list);

// The album of a track (below the list's track count) and an album's first
// track.
std::uint32_t album_of_track(const AlbumList& list, std::uint32_t track);
std::uint32_t album_first_track(const AlbumList& list, std::uint32_t album);

// The album after and before one in list order, wrapping at both ends.
std::uint32_t album_after(const AlbumList& list, std::uint32_t album);
std::uint32_t album_before(const AlbumList& list, std::uint32_t album);

// How long a track plays before a previous-album press goes to its own
// album's first track, as a music player's previous key does.
inline constexpr std::int32_t album_restart_after_ms = 3000;
// Whether a previous-album press goes back to the first track of the
// playing track's own album: the track is not its album's first and has
// played more than album_restart_after_ms.
bool restarts_album(const AlbumList& list, std::uint32_t track, std::int32_t played_ms);

// Albums the history holds, the playing one included.
inline constexpr std::uint32_t album_history_length = 64;

// Shuffle over albums: a round in which every album starts once (by the
// next-album key; the playing album counts as started) before any again, a
// new round never starting with the album just played, and a history of
// the albums played to step back through. A step back from the oldest entry
// gives that entry again.
struct AlbumRounds {
    std::uint32_t album_count;
    std::uint8_t* started; // a flag an album, in this round; null without a round
    std::uint32_t started_count;
    std::uint64_t generator; // draw_below's state
    std::uint32_t history[album_history_length];
    std::uint32_t history_first; // the oldest entry's place in the ring
    std::uint32_t history_size;
    std::uint32_t cursor; // the playing album's entry, counted from the oldest
};

// A new list of album_count albums: a fresh round and an empty history; the
// generator stays. Without memory for a round every draw is plain random.
void reset_album_rounds(AlbumRounds& rounds, std::uint32_t album_count);
void free_album_rounds(AlbumRounds& rounds);

// An album started playing: it becomes the newest history entry, dropping
// the entries a step back had left ahead of it. The album the history has
// as playing, and one outside the list, change nothing.
void note_album_played(AlbumRounds& rounds, std::uint32_t album);

// The album to start after current with shuffle on: drawn among the albums
// not started in this round; current counts as started.
std::uint32_t draw_next_album(AlbumRounds& rounds, std::uint32_t current);

// The album played before current, one step back in the history.
std::uint32_t album_played_before(AlbumRounds& rounds, std::uint32_t current);
