#include "module/resume.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "catalogue/tag.h"
#include "host/host.h"
#include "library/resume_file.h"
#include "library/tracks.h"
#include "log/log.h"
#include "module/settings_file.h"
#include "playback/stream_volume.h"
#include "settings/settings.h"
#include "text/path.h"
#include "writer/file_writer.h"

namespace {

constexpr wchar_t resume_name[] = L"tunebridge.resume";
// The game's own start, as the log words it after each reason.
constexpr char own_start[] = "the game picks where the MP3 station starts";
// A position this close to a track's end starts the next track instead.
constexpr std::uint32_t end_margin_ms = 2000;
// The game's rule at a tune-in: the time away counts up to this much.
constexpr std::uint32_t tune_in_catch_up_most = 90000;
constexpr std::uint32_t no_track = 0xFFFFFFFF;

// Set at the first list build, before the file writer's output: read by
// its thread from then on.
wchar_t file_path[MAX_PATH];
wchar_t temp_path[MAX_PATH + temp_suffix_units];

// The MP3 folder's full path in UTF-8, as the first list build found it;
// empty: the file is neither read nor written.
char folder[resume_path_room];

// Until the first tune-in: the station's position that the file gave, and
// the point it stands for, found again in a list built again meanwhile.
bool holding = false;
std::uint32_t held_position = 0;
ResumePoint held_point;

// From the first tune-in on: what the last frame saw.
bool tuned_in_once = false;
bool was_active = false;
std::uint32_t seen_position = 0;
std::uint32_t seen_index = no_track;

// The point last handed to the file writer, which a change of the volume
// writes again with the new offset; its track empty before the first.
ResumePoint last_point;

// What the file is to hold, handed to the file writer whole.
struct ResumeState {
    std::size_t length;
    char text[resume_file_most];
};
int output = -1;

// The writer's: the text the file holds, so that the same point is not
// written twice.
char written[resume_file_most];
std::size_t written_length = 0;
bool write_failure_logged = false;

// A track of the game's list as the file needs it.
struct ListedTrack {
    std::uint32_t index;
    const char* path; // below the MP3 folder, as the list has it (ANSI)
    std::uint32_t length_ms;
    std::uint32_t stream_start_ms;
};

// Every read of the game's list and of a track's path goes through here:
// calls visit with each track in list order until it returns false. A
// track's start in the virtual stream is the sum of the lengths before it,
// as the game's sums make it.
template <typename Visit>
void each_listed_track(Visit visit) {
    const std::uint32_t count = track_count();
    std::uint32_t start = 0;
    std::uint32_t index = 0;
    for (Track track = first_track(); index < count && track.record != nullptr;
         ++index, track = next_track(track)) {
        const host::TrackRecord& record = *track.record;
        if (!visit(ListedTrack{index, record.name, record.length_ms, start}))
            return;
        start += record.length_ms;
    }
}

// The track at index; false past the list.
bool listed_track_at(std::uint32_t index, ListedTrack& out) {
    bool found = false;
    each_listed_track([&](const ListedTrack& track) {
        if (track.index != index)
            return true;
        out = track;
        found = true;
        return false;
    });
    return found;
}

// The track whose slot of the virtual stream holds at, and how far into it.
bool listed_track_holding(std::uint32_t at, ListedTrack& out, std::uint32_t& offset_ms) {
    bool found = false;
    each_listed_track([&](const ListedTrack& track) {
        if (at < track.stream_start_ms || at - track.stream_start_ms >= track.length_ms)
            return true;
        out = track;
        offset_ms = at - track.stream_start_ms;
        found = true;
        return false;
    });
    return found;
}

// A name of the list (ANSI, the code page's) in wide characters.
bool widen_listed(const char* path, wchar_t (&out)[MAX_PATH]) {
    const std::size_t length =
        ansi_to_utf16(path, strnlen(path, sizeof host::TrackRecord::name),
                      reinterpret_cast<std::uint16_t*>(out), MAX_PATH - 1);
    out[length] = L'\0';
    return length > 0;
}

bool wide_to_utf8(const wchar_t* wide, int length, char (&out)[resume_path_room]) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide, length, out, sizeof out - 1, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    out[bytes] = '\0';
    return true;
}

bool utf8_to_wide(const char* text, wchar_t (&out)[MAX_PATH]) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, MAX_PATH) > 0;
}

// The folder the game built its list from, in full: a relative one is the
// game's current folder's, which is its own while it builds the list.
bool find_folder() {
    char text[host::folder_text_size];
    const char* host_text = &host::at<const char>(host::folder_text);
    const std::size_t length = strnlen(host_text, sizeof text - 1);
    std::memcpy(text, host_text, length);
    text[length] = '\0';
    wchar_t wide[MAX_PATH];
    wchar_t full[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, MAX_PATH) <= 0)
        return false;
    const DWORD full_length =
        GetFullPathNameW(wide[0] != L'\0' ? wide : L".\\", MAX_PATH, full, nullptr);
    return full_length > 0 && full_length < MAX_PATH &&
           wide_to_utf8(full, static_cast<int>(full_length), folder);
}

// Two folders as the system takes them: letter case aside, and a final
// separator aside.
bool same_folder(const char* a, const char* b) {
    wchar_t wide_a[MAX_PATH];
    wchar_t wide_b[MAX_PATH];
    if (!utf8_to_wide(a, wide_a) || !utf8_to_wide(b, wide_b))
        return false;
    wchar_t* const both[] = {wide_a, wide_b};
    for (wchar_t* wide : both) {
        std::size_t length = std::wcslen(wide);
        while (length > 0 && (wide[length - 1] == L'\\' || wide[length - 1] == L'/'))
            wide[--length] = L'\0';
    }
    return lstrcmpiW(wide_a, wide_b) == 0;
}

// The point the file keeps for a track of the list.
bool point_for(const ListedTrack& track, std::uint32_t offset_ms, ResumePoint& point) {
    if (track_relative_path(track.index, point.track, sizeof point.track) == 0)
        return false;
    std::memcpy(point.folder, folder, sizeof point.folder);
    point.position_ms = offset_ms;
    point.has_volume = true;
    point.volume_db = station_volume_db();
    return true;
}

// On the file writer's thread: the file replaced whole, so that a reader
// never finds half of it, unless it holds the text already. A failed write
// leaves the old file whole; it is tried again with the latest point.
bool write_text(void*, const void* state, bool) {
    const ResumeState& s = *static_cast<const ResumeState*>(state);
    if (s.length == written_length && std::memcmp(s.text, written, s.length) == 0)
        return true;
    const ReplaceResult result = replace_whole_file(file_path, temp_path, s.text, s.length);
    if (!result.done) {
        if (!write_failure_logged)
            log_line("Resume: %s cannot be written (error %lu): the next game may not start "
                     "where this one left off",
                     log_text(file_path).text, result.error);
        write_failure_logged = true;
        return false;
    }
    std::memcpy(written, s.text, s.length);
    written_length = s.length;
    return true;
}

// The game ends: the last point, when the writer's thread did not write it.
void end_text(void*, const void* last, bool written_already) {
    if (last == nullptr || written_already)
        return;
    const ResumeState& s = *static_cast<const ResumeState*>(last);
    replace_whole_file_at_end(file_path, s.text, s.length);
}

// The game's thread composes the text; the file writer writes it.
void write_resume_file(const ResumePoint& point) {
    last_point = point;
    if (output < 0)
        return;
    ResumeState& s = *static_cast<ResumeState*>(writer_state(output));
    s.length = compose_resume_file(point, s.text, sizeof s.text);
    if (s.length != 0)
        hand_over(output);
}

void write_track(const ListedTrack& track, std::uint32_t offset_ms) {
    ResumePoint point;
    if (point_for(track, offset_ms, point))
        write_resume_file(point);
}

// The point a stored position of the virtual stream stands for.
void write_stored_position(std::uint32_t position, std::uint32_t index) {
    const std::uint32_t length = host::at<std::uint32_t>(host::mp3_station_length);
    ListedTrack track;
    std::uint32_t offset_ms = 0;
    if (length != 0 && listed_track_holding(position % length, track, offset_ms))
        write_track(track, offset_ms);
    else if (listed_track_at(index, track))
        write_track(track, 0);
}

// The track the game has just tuned in to, how far into it by the game's
// rule; a track that started by an advance starts at its beginning.
void write_changed_track(std::uint32_t index, bool tuned_in) {
    ListedTrack track;
    if (!listed_track_at(index, track))
        return;
    std::uint32_t offset_ms = 0;
    const std::uint32_t length = host::at<std::uint32_t>(host::mp3_station_length);
    if (tuned_in && length != 0) {
        const std::uint32_t away = host::at<std::uint32_t>(host::pause_mode_clock) -
                                   host::at<std::uint32_t>(host::mp3_station_tick);
        // (position + catch-up) modulo the length, in 32 bits.
        const std::uint32_t from = host::at<std::uint32_t>(host::mp3_station_position) % length;
        const std::uint32_t more =
            (away < tune_in_catch_up_most ? away : tune_in_catch_up_most) % length;
        const std::uint32_t at = from >= length - more ? from - (length - more) : from + more;
        ListedTrack holder;
        std::uint32_t holder_offset = 0;
        if (listed_track_holding(at, holder, holder_offset) && holder.index == index)
            offset_ms = holder_offset;
    }
    write_track(track, offset_ms);
}

// Where the file's point lies in this list; false, with the log told why,
// when the game's own start stays.
bool find_start(const ResumePoint& point) {
    if (!same_folder(point.folder, folder)) {
        log_line("Resume: %s is of another MP3 folder (%s): %s", log_text(file_path).text,
                 log_text(point.folder, true).text, own_start);
        return false;
    }
    wchar_t wanted[MAX_PATH];
    if (!utf8_to_wide(point.track, wanted)) {
        log_line("Resume: %s names a track no list can hold: %s", log_text(file_path).text,
                 own_start);
        return false;
    }
    ListedTrack found{};
    bool listed = false;
    std::uint32_t count = 0;
    each_listed_track([&](const ListedTrack& track) {
        ++count;
        wchar_t name[MAX_PATH];
        if (!listed && widen_listed(track.path, name) && lstrcmpiW(name, wanted) == 0) {
            found = track;
            listed = true;
        }
        return true;
    });
    const LogText track_text = log_text(point.track, true);
    if (!listed) {
        log_line("Resume: %s is no longer in the MP3 list: %s", track_text.text, own_start);
        return false;
    }
    if (point.position_ms >= found.length_ms) {
        log_line("Resume: %s is shorter than the position kept (%u ms): %s", track_text.text,
                 static_cast<unsigned>(point.position_ms), own_start);
        return false;
    }
    std::uint32_t offset_ms = point.position_ms;
    if (found.length_ms - offset_ms <= end_margin_ms) {
        ListedTrack next;
        if (!listed_track_at(found.index + 1 < count ? found.index + 1 : 0, next))
            return false;
        log_line("Resume: %s was at its end: the MP3 station starts at the next track",
                 track_text.text);
        found = next;
        offset_ms = 0;
    } else {
        const unsigned seconds = offset_ms / 1000;
        log_line("Resume: the MP3 station starts at %s, %u:%02u in", track_text.text, seconds / 60,
                 seconds % 60);
    }
    held_position = found.stream_start_ms + offset_ms;
    return true;
}

// The file's bytes; false, with the log told why, when there are none to
// read.
bool read_resume_file(char* bytes, std::size_t room, std::size_t& count) {
    const HANDLE file = CreateFileW(file_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            log_line("Resume: no %s yet: %s", log_text(file_path).text, own_start);
        else
            log_line("Resume: %s cannot be read (error %lu): %s", log_text(file_path).text, error,
                     own_start);
        return false;
    }
    DWORD got = 0;
    const bool read = ReadFile(file, bytes, static_cast<DWORD>(room), &got, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!read) {
        log_line("Resume: %s cannot be read (error %lu): %s", log_text(file_path).text, error,
                 own_start);
        return false;
    }
    count = got;
    return true;
}

} // namespace

void resume_after_list_build() {
    static bool done = false;
    if (done) {
        // A rescan before the first tune-in: the point has a new place in
        // the new list, or none.
        if (holding)
            holding = find_start(held_point);
        return;
    }
    if (!settings.resume)
        return;
    done = true;
    if (!join_path(settings_file_folder(), resume_name, file_path, MAX_PATH)) {
        log_line("Resume: the settings file's folder is too long a path for tunebridge.resume: %s",
                 own_start);
        return;
    }
    if (!find_folder()) {
        folder[0] = '\0';
        log_line("Resume: the MP3 folder's full path cannot be found: %s", own_start);
        return;
    }
    temp_path_beside(file_path, temp_path);
    // One byte more than a file may hold tells a longer one.
    char bytes[resume_file_most + 1];
    std::size_t count = 0;
    const bool read = read_resume_file(bytes, sizeof bytes, count);
    output = add_writer_output(WriterOutput{nullptr, write_text, end_text}, sizeof(ResumeState));
    if (!read)
        return;
    ResumePoint point;
    const ResumeFileProblem problem = parse_resume_file(bytes, count, point);
    if (problem != ResumeFileProblem::none) {
        log_line("Resume: %s %s: %s", log_text(file_path).text,
                 describe_resume_file_problem(problem), own_start);
        return;
    }
    // The volume is the player's, whatever became of the track.
    if (point.has_volume)
        set_station_volume_db(point.volume_db);
    holding = find_start(point);
    held_point = point;
    if (holding) {
        // The file holds this point already; no state was handed to the
        // writer yet.
        written_length = compose_resume_file(point, written, sizeof written);
    }
}

void follow_resume() {
    if (folder[0] == '\0')
        return;
    std::uint32_t& position = host::at<std::uint32_t>(host::mp3_station_position);
    const bool active = host::at<std::uint8_t>(host::player_active) != 0;
    if (holding && !active) {
        // The music manager's start-up, after the list build, set the
        // station's own point; time spent on other stations moves it on.
        position = held_position;
        host::at<std::uint32_t>(host::mp3_station_tick) =
            host::at<std::uint32_t>(host::pause_mode_clock);
        seen_position = position;
        return;
    }
    holding = false;
    const bool tuned_in = active && !was_active;
    was_active = active;
    if (!tuned_in_once && !active) {
        // Nothing has played yet: the file keeps the last game's point.
        seen_position = position;
        return;
    }
    tuned_in_once = true;
    const std::uint32_t index = host::at<std::uint32_t>(host::current_track_index);
    if (position != seen_position) {
        seen_position = position;
        seen_index = index;
        write_stored_position(position, index);
    } else if (active && index != seen_index) {
        seen_index = index;
        write_changed_track(index, tuned_in);
    }
    // A write above took the new volume already, and the same text is not
    // written twice.
    if (take_station_volume_change() && last_point.track[0] != '\0') {
        ResumePoint point = last_point;
        point.has_volume = true;
        point.volume_db = station_volume_db();
        write_resume_file(point);
    }
}
