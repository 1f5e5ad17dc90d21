/*
 * Splits a track list into albums by comparing neighbouring folders, and picks the album to play
 * next or before. build_album_list records where each album starts, and the lookups and list-order
 * steps read that array, so it must be built first. With shuffle, AlbumRounds keeps two separate
 * records: flags for the albums started in this round, which draw_next_album uses, and a ring of
 * played albums with a cursor, which note_album_played and album_played_before move.
 * reset_album_rounds must run for each new album count, since the flags are sized by it.
 */
#include "playback/albums.h"

#include <cstdlib>
#include <cstring>

#include "playback/shuffle_order.h"

namespace {

// Room for the folder of the track before, to compare the next one's with;
// a path the game can play has at most 259 characters.
constexpr std::size_t folder_room = 1024;

bool make_room(AlbumList& list, std::uint32_t albums) {
    if (albums <= list.room)
        return true;
    // One doubling is enough because callers ask for at most one entry more than the room.
    const std::uint32_t room = list.room == 0 ? 64 : list.room * 2;
    auto* grown =
        static_cast<std::uint32_t*>(std::realloc(list.first_tracks, room * sizeof(std::uint32_t)));
    // A failed realloc leaves the old block in the list, still to be freed by the caller.
    if (grown == nullptr)
        return false;
    list.first_tracks = grown;
    list.room = room;
    return true;
}

std::uint32_t& history_entry(AlbumRounds& rounds, std::uint32_t entry) {
    return rounds.history[(rounds.history_first + entry) % album_history_length];
}

// Counting an album only when its flag changes keeps started_count equal to the flags set, which
// the draw's bound and its search depend on.
void mark_started(AlbumRounds& rounds, std::uint32_t album) {
    if (album < rounds.album_count && rounds.started[album] == 0) {
        rounds.started[album] = 1;
        ++rounds.started_count;
    }
}

} // namespace

// The separator stays in the length: "Rock\One.mp3" gives 5.
std::size_t album_folder_length(const char* path, std::size_t length) {
    while (length > 0 && path[length - 1] != '\\' && path[length - 1] != '/')
        --length;
    return length;
}

void build_album_list(AlbumList& list, std::uint32_t count, bool one_album, TrackPathSource source,
                      void* context) {
    free_album_list(list);
    if (count == 0 || !make_room(list, 1))
        return;
    list.first_tracks[0] = 0;
    list.album_count = 1;
    if (one_album) {
        list.track_count = count;
        return;
    }
    char folder[folder_room];
    std::size_t folder_length = 0;
    for (std::uint32_t track = 0; track < count; ++track) {
        const char* path;
        std::size_t length;
        if (!source(context, track, path, length))
            break;
        std::size_t own = album_folder_length(path, length);
        if (own > folder_room)
            own = folder_room;
        // Track 0 already has its album. Only neighbours are compared: folders A, A, B, A give
        // first tracks 0, 2 and 3.
        if (track > 0 && (own != folder_length || std::memcmp(path, folder, own) != 0)) {
            if (!make_room(list, list.album_count + 1)) {
                free_album_list(list);
                return;
            }
            list.first_tracks[list.album_count++] = track;
        }
        std::memcpy(folder, path, own);
        folder_length = own;
        list.track_count = track + 1;
    }
    // The source had no first track, so the album entered beforehand would be empty.
    if (list.track_count == 0)
        free_album_list(list);
}

void free_album_list(AlbumList& list) {
    std::free(list.first_tracks);
    list = {};
}

std::uint32_t album_of_track(const AlbumList& list, std::uint32_t track) {
    // The last album that starts at or before the track.
    std::uint32_t low = 0;
    std::uint32_t high = list.album_count;
    // Album low starts at or before the track, and high is past the end or starts after it. With
    // first tracks 0, 4, 9 and track 5, low becomes 1, then high 2, giving album 1.
    while (high - low > 1) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (list.first_tracks[middle] <= track)
            low = middle;
        else
            high = middle;
    }
    return low;
}

std::uint32_t album_first_track(const AlbumList& list, std::uint32_t album) {
    return list.first_tracks[album];
}

std::uint32_t album_after(const AlbumList& list, std::uint32_t album) {
    return album + 1 >= list.album_count ? 0 : album + 1;
}

std::uint32_t album_before(const AlbumList& list, std::uint32_t album) {
    return album == 0 ? list.album_count - 1 : album - 1;
}

bool restarts_album(const AlbumList& list, std::uint32_t track, std::int32_t played_ms) {
    return played_ms > album_restart_after_ms &&
           album_first_track(list, album_of_track(list, track)) != track;
}

void reset_album_rounds(AlbumRounds& rounds, std::uint32_t album_count) {
    free_album_rounds(rounds);
    rounds.album_count = album_count;
    if (album_count > 0)
        rounds.started = static_cast<std::uint8_t*>(std::calloc(album_count, 1));
    rounds.started_count = 0;
    rounds.history_first = 0;
    rounds.history_size = 0;
    rounds.cursor = 0;
}

void free_album_rounds(AlbumRounds& rounds) {
    std::free(rounds.started);
    rounds.started = nullptr;
    rounds.album_count = 0;
}

void note_album_played(AlbumRounds& rounds, std::uint32_t album) {
    if (album >= rounds.album_count)
        return;
    if (rounds.history_size > 0 && history_entry(rounds, rounds.cursor) == album)
        return;
    // After a step back in A, B, C to B, playing D leaves A, B, D.
    if (rounds.history_size > 0)
        rounds.history_size = rounds.cursor + 1;
    // A full ring gives up its oldest entry, whose slot the new one then takes.
    if (rounds.history_size == album_history_length) {
        rounds.history_first = (rounds.history_first + 1) % album_history_length;
        --rounds.history_size;
    }
    history_entry(rounds, rounds.history_size) = album;
    rounds.cursor = rounds.history_size++;
}

std::uint32_t draw_next_album(AlbumRounds& rounds, std::uint32_t current) {
    const std::uint32_t count = rounds.album_count;
    if (count <= 1)
        return 0;
    const bool known = current < count;
    if (rounds.started == nullptr) {
        if (!known)
            return draw_below(rounds.generator, count);
        // Drawing from one fewer and shifting skips current: of 5 albums with current 2, draws 2
        // and 3 become 3 and 4.
        const std::uint32_t album = draw_below(rounds.generator, count - 1);
        return album >= current ? album + 1 : album;
    }
    mark_started(rounds, current);
    // Every album started: a new round, which the album just played cannot
    // start.
    std::uint32_t avoided = count;
    if (rounds.started_count == count) {
        std::memset(rounds.started, 0, count);
        rounds.started_count = 0;
        avoided = current;
    }
    // The draw counts only albums still open: with 1 and 3 of 5 started, a draw of 1 passes album
    // 0 and lands on 2.
    std::uint32_t left =
        draw_below(rounds.generator, count - rounds.started_count - (avoided < count ? 1 : 0));
    std::uint32_t album = 0;
    for (;; ++album) {
        if (rounds.started[album] != 0 || album == avoided)
            continue;
        if (left == 0)
            break;
        --left;
    }
    mark_started(rounds, album);
    return album;
}

std::uint32_t album_played_before(AlbumRounds& rounds, std::uint32_t current) {
    // Noting current first puts the cursor on it, so the step back starts from the album really
    // playing.
    note_album_played(rounds, current);
    if (rounds.history_size == 0)
        return current;
    // At the oldest entry there is nothing earlier: it plays again.
    if (rounds.cursor > 0)
        --rounds.cursor;
    return history_entry(rounds, rounds.cursor);
}
