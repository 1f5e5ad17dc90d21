#include "playback/album_keys.h"

#include <windows.h>

#include <cstring>

#include "host/host.h"
#include "library/tracks.h"
#include "playback/advance.h"
#include "playback/albums.h"
#include "playback/hot_keys.h"
#include "settings/settings.h"

namespace {

AlbumList albums = {};
AlbumRounds rounds = {};
// The track count the albums were found for; none until they are needed.
constexpr std::uint32_t no_track = 0xFFFFFFFF;
std::uint32_t albums_count = no_track;
// The track whose album the history last heard of.
std::uint32_t noted_track = no_track;

// The record the walk below stands at.
Track walked = {nullptr, nullptr};

// The one place the album keys read the list: the path of the track at
// index below the MP3 folder, which is its record's name (with subfolders, a
// path through folders). The albums ask in order from 0, so each step is one
// track on.
bool track_path_below_folder(void*, std::uint32_t index, const char*& path, std::size_t& length) {
    walked = index == 0 ? first_track() : next_track(walked);
    if (walked.record == nullptr)
        return false;
    path = walked.record->name;
    length = strnlen(walked.record->name, sizeof walked.record->name);
    return true;
}

// The albums of the list of count tracks; false when it has none the
// playing track is in.
bool find_albums(std::uint32_t count, std::uint32_t current) {
    if (albums_count != count) {
        // With subfolders off the game lists one folder: one album.
        build_album_list(albums, count, !settings.subfolders, track_path_below_folder, nullptr);
        walked = {nullptr, nullptr};
        if (rounds.generator == 0) {
            LARGE_INTEGER counter;
            QueryPerformanceCounter(&counter);
            rounds.generator = static_cast<std::uint64_t>(counter.QuadPart) ^ GetTickCount();
        }
        reset_album_rounds(rounds, albums.album_count);
        albums_count = count;
        noted_track = no_track;
    }
    return current < albums.track_count;
}

// The last key pressed before the track ends is the one that counts: a
// step back pressed before the jump would otherwise be taken at the end of
// the album's first track.
void start_album(std::uint32_t album) {
    pending_previous = 0;
    pending_jump = album_first_track(albums, album);
    skip_current_track();
}

bool album_keys_bound() {
    return settings.key_next_album.key != 0 || settings.key_previous_album.key != 0 ||
           settings.pad_next_album != 0 || settings.pad_previous_album != 0;
}

} // namespace

void jump_to_next_album() {
    const std::uint32_t current = host::at<std::uint32_t>(host::current_track_index);
    if (!find_albums(host::at<std::uint32_t>(host::track_count), current))
        return;
    const std::uint32_t album = album_of_track(albums, current);
    start_album(settings.shuffle ? draw_next_album(rounds, album) : album_after(albums, album));
}

void jump_to_previous_album() {
    const std::uint32_t current = host::at<std::uint32_t>(host::current_track_index);
    if (!find_albums(host::at<std::uint32_t>(host::track_count), current))
        return;
    const std::uint32_t album = album_of_track(albums, current);
    if (restarts_album(albums, current, playing_stream_position()))
        start_album(album);
    else
        start_album(settings.shuffle ? album_played_before(rounds, album)
                                     : album_before(albums, album));
}

void note_playing_album(std::uint32_t count, std::uint32_t current) {
    if (current == noted_track && albums_count == count)
        return;
    if (!album_keys_bound() || !find_albums(count, current))
        return;
    noted_track = current;
    note_album_played(rounds, album_of_track(albums, current));
}

void forget_albums() {
    albums_count = no_track;
    noted_track = no_track;
}
