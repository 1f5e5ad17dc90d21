/*
 * Turns the player's track changes into a JSON document and a cover picture on disk. The publish
 * functions fill one module-wide state, stamp it with the shuffle setting, position and time, copy
 * it into the file writer's slot and signal the writer. The writer then calls back into
 * write_files, which settles the cover before the JSON, since the JSON names where the cover came
 * from. start_stream_files has to run first: it allocates the buffers and registers the callbacks,
 * and until it finds a file named in the settings the publish calls return at once.
 */
#include "playback/stream_files.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "catalogue/folder_picture.h"
#include "catalogue/id3v2.h"
#include "catalogue/tag.h"
#include "host/host.h"
#include "log/log.h"
#include "playback/now_playing.h"
#include "playback/now_playing_json.h"
#include "playback/now_playing_text.h"
#include "settings/settings.h"
#include "text/path.h"
#include "writer/file_writer.h"

namespace {

using StreamQuery = int(__stdcall*)(std::uint32_t handle, std::int32_t* total,
                                    std::int32_t* current);

// Room for a folder of up to MAX_PATH units followed by a whole settings line, the longest
// relative path take_path joins.
constexpr std::size_t path_room = MAX_PATH + settings_line_room;
constexpr std::size_t line_room = now_playing_line_room(formatted_title_room);

// Text of bounded length held inside the state, so that a state has no pointers into the caller's
// memory. Units past length are leftovers and must not be read.
template <std::size_t room>
struct Units {
    std::uint16_t units[room];
    std::size_t length;

    // Text longer than the room is cut at the end.
    void take(TextSpan<std::uint16_t> text) {
        length = text.length < room ? text.length : room;
        std::memcpy(units, text.units, length * sizeof *units);
    }
    TextSpan<std::uint16_t> span() const { return {units, length}; }
};

// What the files are to show, handed to the file writer whole.
struct StreamState {
    wchar_t json_path[path_room]; // empty for none
    wchar_t cover_path[path_room];
    bool playing;
    bool has_track;
    bool shuffle;
    std::uint32_t track_number, length_ms, index, count;
    std::int64_t position_ms, updated_at_ms;
    Units<id3v2_text_room> artist, title, album;
    Units<year_size> year;
    Units<host::shortcut_target_room> file, path;
    Units<16> gain;
    // text has no closing zero that readers may count on; this length bounds it.
    std::size_t text_length;
    char text[line_room];
    char track_file[track_path_room]; // empty for none
};

// The game's thread's: the files the settings name, and the last state, which
// each hand-over copies whole.
bool enabled = false;
// Negative until the output is registered. Once it is 0 or more, last and document are known to be
// allocated.
int output = -1;
StreamState* last = nullptr;

// The writer's.
char* document = nullptr;
std::size_t document_room = 0;
unsigned json_failures_logged = 0;
unsigned cover_failures_logged = 0;
// The track and the place of the last cover that was written successfully. Both start empty, so
// the first cover with a path differs from them and gets written.
char cover_track[track_path_room];
wchar_t cover_written_to[path_room];
// Set along with cover_track and read by fields_of, which is how the JSON learns the source of a
// cover written for an earlier state.
CoverSource cover_source = CoverSource::none;
// The log names a picture it could not take once for each cause.
bool logged_too_big = false;
bool logged_other_format = false;

// The document of nothing playing, made once: the game's end writes it.
char ended_document[512];
// Set before the output is registered, so the end callback finds the document ready and composes
// nothing.
std::size_t ended_length = 0;

// A 1x1 transparent PNG: an overlay shows nothing rather than the last
// album's cover.
constexpr std::uint8_t transparent_png[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0B, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xDA, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01, 0xE9, 0xFA, 0xDC, 0xD8,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

ReplaceResult replace(const wchar_t* path, const void* bytes, std::size_t count) {
    wchar_t temp[path_room + temp_suffix_units];
    temp_path_beside(path, temp);
    return replace_whole_file(path, temp, bytes, count);
}

// The name of a path: what follows its last slash.
const wchar_t* name_of(const wchar_t* path) {
    // A path without a slash is its own name; one ending in a slash gives an empty name.
    // "art\now/cover.png" gives "cover.png".
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c != 0; ++c) {
        if (*c == L'\\' || *c == L'/')
            name = c + 1;
    }
    return name;
}

// Sink for copy_tag_picture, with context pointing to the open file handle. A write that stores
// fewer bytes than asked counts as failed, as on a full disk.
bool write_out(void* context, const std::uint8_t* bytes, std::size_t count) {
    DWORD done = 0;
    return WriteFile(*static_cast<HANDLE*>(context), bytes, static_cast<DWORD>(count), &done,
                     nullptr) &&
           done == count;
}

// The tag's picture to temp; false when the track has none the cover takes.
bool copy_embedded(const char* track_file, const wchar_t* temp) {
    Id3v2Source source;
    std::FILE* file = open_track_source(track_file, source);
    if (file == nullptr)
        return false;
    bool copied = false;
    const TagPicture picture = find_tag_picture(source);
    // A picture that is found but unusable leaves copied false, so write_cover goes on to the
    // folder.
    if (picture.found && (picture.too_big || picture.format == PictureFormat::other)) {
        bool& logged = picture.too_big ? logged_too_big : logged_other_format;
        if (!logged) {
            logged = true;
            log_line("Cover art: the picture in %s %s: the folder's picture is looked for",
                     log_text(track_file).text,
                     picture.too_big ? "is over 16 MiB" : "is neither JPEG nor PNG");
        }
    } else if (picture.found) {
        // CREATE_ALWAYS empties a temp file left from an earlier try, so no old bytes stay behind
        // a shorter picture.
        HANDLE out = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            copied = copy_tag_picture(source, picture, write_out, &out) > 0;
            CloseHandle(out);
        }
    }
    std::fclose(file);
    return copied;
}

// The best picture of the track's folder to temp; false when it has none.
bool copy_from_folder(const char* track_file, const wchar_t* temp) {
    // The conversion fills at most MAX_PATH units with its zero. The two spare ones leave room for
    // "*" and a zero even when the path ends in a slash.
    wchar_t folder[MAX_PATH + 2];
    const int units = MultiByteToWideChar(CP_ACP, 0, track_file, -1, folder, MAX_PATH);
    if (units <= 0)
        return false;
    // The file name is overwritten to make the search pattern: "C:\music\a.mp3" becomes
    // "C:\music\*". folder_length keeps the slash, so a found name can be appended directly.
    wchar_t* name = const_cast<wchar_t*>(name_of(folder));
    const std::size_t folder_length = static_cast<std::size_t>(name - folder);
    name[0] = L'*';
    name[1] = 0;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(folder, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    // Starts one past the worst rank, which also serves as the mark for no picture found.
    int best = folder_picture_ranks;
    wchar_t best_name[MAX_PATH];
    do {
        // In a do-while, continue still evaluates the condition, so the search moves on to the
        // next entry.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        const int rank =
            folder_picture_rank(reinterpret_cast<const std::uint16_t*>(found.cFileName),
                                bounded_length(found.cFileName, MAX_PATH));
        // Lower ranks win, and a negative rank means no candidate. With ranks 3, 1, 1 in search
        // order the second file is kept, as an equal rank does not replace it.
        if (rank >= 0 && rank < best) {
            best = rank;
            std::memcpy(best_name, found.cFileName, sizeof best_name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    if (best == folder_picture_ranks)
        return false;
    // folder_length is below MAX_PATH and a found name with its zero takes at most MAX_PATH units,
    // so the joined path fits.
    wchar_t picture[2 * MAX_PATH + 2];
    std::memcpy(picture, folder, folder_length * sizeof *folder);
    std::memcpy(picture + folder_length, best_name,
                (bounded_length(best_name, MAX_PATH) + 1) * sizeof *best_name);
    // FALSE lets the copy replace a temp file that a failed embedded copy may have left half
    // written.
    return CopyFileW(picture, temp, FALSE) != 0;
}

// On the writer's thread: the cover for the track, when it is another than
// the one written. False when it is worth trying again.
bool write_cover(const StreamState& s, bool last_try) {
    // Without a cover path there is nothing to do, and true lets write_files go on to the JSON.
    if (s.cover_path[0] == 0)
        return true;
    const bool same_place = std::wcscmp(cover_written_to, s.cover_path) == 0;
    // A hand-over that changes just the shuffle, position or playing flag ends here, without
    // reading the track's file again.
    if (same_place && std::strcmp(cover_track, s.track_file) == 0)
        return true;
    // A new place gets its own count of logged failures.
    if (!same_place)
        cover_failures_logged = 0;
    wchar_t temp[path_room + temp_suffix_units];
    temp_path_beside(s.cover_path, temp);
    CoverSource source = CoverSource::none;
    if (s.track_file[0] != 0) {
        if (copy_embedded(s.track_file, temp))
            source = CoverSource::embedded;
        else if (copy_from_folder(s.track_file, temp))
            source = CoverSource::folder;
    }
    ReplaceResult result;
    // Reached with no track file as well as with a track that has no usable picture; both put the
    // transparent picture in place of the old cover.
    if (source == CoverSource::none) {
        result = replace_whole_file(s.cover_path, temp, transparent_png, sizeof transparent_png);
    } else {
        // The picture is complete in temp before this step, so a program reading the cover does
        // not meet a half-written one. temp lies beside the target, which keeps the move on one
        // volume.
        result = {MoveFileExW(temp, s.cover_path, MOVEFILE_REPLACE_EXISTING) != 0, false, 0};
        if (!result.done) {
            // Read before DeleteFileW, which can overwrite the thread's last error.
            result.error = GetLastError();
            DeleteFileW(temp);
        }
    }
    // Returning before the lines below leaves the old track remembered, so a later call for this
    // track tries again.
    if (!result.done)
        return note_write_failure(s.cover_path, result, last_try, cover_failures_logged);
    std::memcpy(cover_written_to, s.cover_path, sizeof cover_written_to);
    std::memcpy(cover_track, s.track_file, sizeof cover_track);
    cover_source = source;
    return true;
}

// The spans of the result point into s and into the caller's track array, so both must outlive it.
NowPlayingFields fields_of(const StreamState& s, std::uint16_t (&track)[12]) {
    NowPlayingFields f{};
    f.playing = s.playing;
    f.has_track = s.has_track;
    f.artist = s.artist.span();
    f.title = s.title.span();
    f.album = s.album.span();
    f.year = s.year.span();
    std::size_t digits = 0;
    // Counts the digits first, then fills them from the right: 407 gives 3 digits, and 7, 0, 4 go
    // to places 2, 1, 0. Track 0 gives an empty field. The largest 32-bit number has 10 digits,
    // within the 12 units.
    for (std::uint32_t n = s.track_number; n != 0; n /= 10)
        ++digits;
    for (std::uint32_t n = s.track_number, k = 0; k < digits; ++k, n /= 10)
        track[digits - 1 - k] = static_cast<std::uint16_t>('0' + n % 10);
    f.track = {track, digits};
    f.file = s.file.span();
    f.path = s.path.span();
    f.length_ms = s.length_ms;
    f.position_ms = s.position_ms;
    f.updated_at_ms = s.updated_at_ms;
    f.gain = s.gain.span();
    f.shuffle = s.shuffle;
    f.index = s.index;
    f.count = s.count;
    f.text = {s.text, s.text_length};
    // Without a track file the cover on disk is the transparent one, so no source is reported
    // whatever cover_source holds.
    f.cover = s.cover_path[0] != 0 && s.track_file[0] != 0 ? cover_source : CoverSource::none;
    if (s.cover_path[0] != 0) {
        const wchar_t* name = name_of(s.cover_path);
        f.cover_file = {reinterpret_cast<const std::uint16_t*>(name), std::wcslen(name)};
    }
    return f;
}

// Returning false asks for another try of the whole state. A cover already written is skipped
// then, so a retry for the JSON's sake does not repeat it.
bool write_files(void*, const void* state, bool last_try) {
    const StreamState& s = *static_cast<const StreamState*>(state);
    if (!write_cover(s, last_try))
        return false;
    if (s.json_path[0] == 0)
        return true;
    // Must live until the document is written, as the track field points into it.
    std::uint16_t track[12];
    const NowPlayingFields f = fields_of(s, track);
    const std::size_t length = write_now_playing_json(f, document, document_room);
    const ReplaceResult result = replace(s.json_path, document, length);
    return result.done || note_write_failure(s.json_path, result, last_try, json_failures_logged);
}

// Replaces both files with their nothing-playing forms. Paths come from the state, so a file no
// longer named in it is left alone.
void end_files(void*, const void* state, bool) {
    if (state == nullptr)
        return;
    const StreamState& s = *static_cast<const StreamState*>(state);
    if (s.json_path[0] != 0)
        replace_whole_file_at_end(s.json_path, ended_document, ended_length);
    if (s.cover_path[0] != 0)
        replace_whole_file_at_end(s.cover_path, transparent_png, sizeof transparent_png);
}

// On false, out is empty, which the rest of the code reads as no file. An empty setting and one
// that cannot be converted or resolved end the same way.
bool take_path(const char* value, bool utf8, const wchar_t* cfg_folder, wchar_t (&out)[path_room]) {
    out[0] = 0;
    if (value[0] == 0)
        return false;
    wchar_t name[settings_line_room];
    if (MultiByteToWideChar(utf8 ? CP_UTF8 : CP_ACP, 0, value, -1, name, settings_line_room) <= 0 ||
        !resolve_path(cfg_folder, name, out, path_room)) {
        out[0] = 0;
        return false;
    }
    return true;
}

std::int64_t utc_now_ms() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The shift binds tighter than the |, so the high half is moved up before the low half is
    // joined to it.
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    // 100 ns ticks from 1601 to milliseconds from 1970.
    return static_cast<std::int64_t>(ticks / 10000) - 11644473600000;
}

// The stream's position now, from the game's own query.
std::int64_t stream_position_ms() {
    const std::uint32_t handle = host::at<std::uint32_t>(host::stream_handle);
    // Without a stream there is nothing to query, and the position is 0.
    if (handle == 0)
        return 0;
    std::int32_t total = 0;
    std::int32_t current = 0;
    host::at<StreamQuery>(host::stream_query_slot)(handle, &total, &current);
    // A negative answer from the query is taken as 0.
    return current > 0 ? current : 0;
}

// The state's used parts only: most of its rooms stay empty, and a whole
// copy would cost the game's thread more than the rest of the hand-over.
template <std::size_t room>
void copy_units(const Units<room>& from, Units<room>& to) {
    to.length = from.length;
    std::memcpy(to.units, from.units, from.length * sizeof *from.units);
}
void copy_path(const wchar_t* from, wchar_t* to) {
    std::memcpy(to, from, (std::wcslen(from) + 1) * sizeof *from);
}
// Copies member by member, so a member added to StreamState has to be added here too, or the
// writer would see an old value of it.
void copy_state(const StreamState& from, StreamState& to) {
    copy_path(from.json_path, to.json_path);
    copy_path(from.cover_path, to.cover_path);
    to.playing = from.playing;
    to.has_track = from.has_track;
    to.shuffle = from.shuffle;
    to.track_number = from.track_number;
    to.length_ms = from.length_ms;
    to.index = from.index;
    to.count = from.count;
    to.position_ms = from.position_ms;
    to.updated_at_ms = from.updated_at_ms;
    copy_units(from.artist, to.artist);
    copy_units(from.title, to.title);
    copy_units(from.album, to.album);
    copy_units(from.year, to.year);
    copy_units(from.file, to.file);
    copy_units(from.path, to.path);
    copy_units(from.gain, to.gain);
    to.text_length = from.text_length;
    // Goes by text_length, while the paths are copied up to and including their zeros.
    std::memcpy(to.text, from.text, from.text_length);
    std::memcpy(to.track_file, from.track_file, std::strlen(from.track_file) + 1);
}

// Each hand-over takes shuffle, position and time afresh, so callers set just what they change.
// Position and time are read together: a reader can work out the current position from the time
// passed since.
void hand_over_last() {
    last->shuffle = settings.shuffle;
    last->position_ms = last->has_track ? stream_position_ms() : 0;
    last->updated_at_ms = utc_now_ms();
    // The copy has to be finished before hand_over, which passes the slot's content to the writer.
    copy_state(*last, *static_cast<StreamState*>(writer_state(output)));
    hand_over(output);
}

} // namespace

void start_stream_files(const wchar_t* cfg_folder) {
    // The buffers are made once, at the first call that finds a file named. Later calls just take
    // the paths again.
    if (output < 0 && (settings.now_playing_json[0] != 0 || settings.cover_art[0] != 0)) {
        last = static_cast<StreamState*>(std::calloc(1, sizeof *last));
        // Sized from the most units the long text fields can hold, so the document needs no
        // allocation per track. Just lengths are given here; the null pointers are never read.
        document_room =
            now_playing_json_room(NowPlayingFields{false,
                                                   true,
                                                   {nullptr, id3v2_text_room},
                                                   {nullptr, id3v2_text_room},
                                                   {nullptr, id3v2_text_room},
                                                   {nullptr, year_size},
                                                   {nullptr, 12},
                                                   {nullptr, host::shortcut_target_room},
                                                   {nullptr, host::shortcut_target_room},
                                                   0,
                                                   0,
                                                   0,
                                                   {nullptr, 0},
                                                   false,
                                                   0,
                                                   0,
                                                   {nullptr, line_room},
                                                   CoverSource::none,
                                                   {nullptr, path_room}});
        document = static_cast<char*>(std::malloc(document_room));
        if (last == nullptr || document == nullptr)
            return;
        NowPlayingFields ended{};
        ended_length = write_now_playing_json(ended, ended_document, sizeof ended_document);
        // Registered last, after the buffers and the ended document exist, because the callbacks
        // use them.
        output = add_writer_output(WriterOutput{nullptr, write_files, end_files}, sizeof *last);
    }
    if (output < 0)
        return;
    const bool json = take_path(settings.now_playing_json, settings.now_playing_json_utf8,
                                cfg_folder, last->json_path);
    const bool cover =
        take_path(settings.cover_art, settings.cover_art_utf8, cfg_folder, last->cover_path);
    // When both files were dropped from the settings but the output was on, the code goes on and
    // hands over empty paths, so that the writer stops touching the old files.
    if (!json && !cover && !enabled)
        return;
    enabled = json || cover;
    last->playing = false;
    last->has_track = false;
    // An empty track file makes write_cover put the transparent picture in place.
    last->track_file[0] = 0;
    hand_over_last();
}

bool stream_files_on() {
    return enabled;
}

// Copies what it needs from track and units, so the caller's buffers may go once it returns.
void publish_stream_track(const StreamTrack& track, const std::uint16_t* units, std::size_t count) {
    if (!enabled)
        return;
    StreamState& s = *last;
    s.playing = true;
    s.has_track = true;
    s.artist.take(track.artist);
    s.title.take(track.title);
    s.album.take(track.album);
    s.year.take(track.year);
    s.file.take(track.file);
    s.path.take(track.path);
    s.gain.take(track.gain);
    s.track_number = track.track_number;
    s.length_ms = track.length_ms;
    s.index = track.index;
    s.count = track.count;
    // s.text is sized for a line of this many units at most, so the cut must come before the line
    // is made.
    if (count > formatted_title_room)
        count = formatted_title_room;
    std::size_t length = now_playing_line(units, count, s.text);
    // The line without its end.
    if (length >= 2 && s.text[length - 2] == '\r')
        length -= 2;
    s.text_length = length;
    // One byte is kept back for the zero. A null path gives length 0 and so an empty track_file,
    // for which no cover is looked for.
    const std::size_t path_length =
        track.file_path != nullptr ? strnlen(track.file_path, track_path_room - 1) : 0;
    std::memcpy(s.track_file, track.file_path, path_length);
    s.track_file[path_length] = 0;
    hand_over_last();
}

void publish_stream_away() {
    // A second call in a row does nothing, since playing is already false. The track's fields stay
    // in last, so its cover is not replaced.
    if (!enabled || !last->playing)
        return;
    last->playing = false;
    hand_over_last();
}

// Sends the last track again with a fresh shuffle, position and time.
void publish_stream_again() {
    if (enabled)
        hand_over_last();
}
