#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "catalogue/tag.h"
#include "host/host.h"
#include "host/patch.h"
#include "library/tracks.h"
#include "playback/advance.h"
#include "playback/album_keys.h"
#include "playback/game_font.h"
#include "playback/now_playing.h"
#include "playback/shuffle_order.h"
#include "playback/stream_files.h"
#include "playback/stream_volume.h"
#include "playback/title.h"
#include "playback/title_format.h"
#include "settings/settings.h"
#include "writer/file_writer.h"

namespace {

// Frames a new title stays on screen; the banner's own showing at the first
// tune-in lasts as long.
constexpr std::uint8_t title_showing_frames = 60;
// Room for a title composed without a format from UTF-16 fields: the
// longest artist, " - " and the longest display name.
constexpr std::size_t wide_title_room = tag_text_room + 3 + host::shortcut_target_room + 1;

// A title is composed into room enough for any format, from the heap: in the
// module's data it would weigh its file down by its size. Without it a
// format is cut at wide_title_room.
struct TitleRoom {
    std::uint16_t* units;
    std::size_t room;
};
TitleRoom title_room(std::uint16_t (&fallback)[wide_title_room]) {
    static std::uint16_t* formatted = nullptr;
    if (formatted == nullptr && settings.title_format_set)
        formatted =
            static_cast<std::uint16_t*>(std::malloc(formatted_title_room * sizeof *formatted));
    if (formatted != nullptr)
        return {formatted, formatted_title_room};
    return {fallback, wide_title_room};
}

// The index of the track whose title the buffer shows; none after a list
// rebuild and before the first title.
constexpr std::uint32_t no_track = 0xFFFFFFFF;
std::uint32_t shown_track = no_track;

// A showing that the module counts itself, frame by frame, so that it ends
// with show_always too, when the host's own countdown is patched out.
struct Showing {
    std::uint8_t frames_left;
};
void start(Showing& showing) {
    showing.frames_left = title_showing_frames;
}
// Counts this frame; true while the showing goes on.
bool goes_on(Showing& showing) {
    return --showing.frames_left > 0;
}

// The banner of start-up waits for the first tune-in, then gets one showing
// of its own.
enum class Banner : std::uint8_t { waiting, showing, done };
Banner banner = Banner::waiting;
Showing banner_showing = {};

const char banner_text[] = "Trevask's Mp3 Player";

// A notice (the shuffle key's, the reload's) goes up in the frame's step
// after the keys and is counted there, as the banner is; the track's title
// comes back at its end, in a showing of its own after a reload.
enum class Notice : std::uint8_t { none, waiting, showing };
Notice notice = Notice::none;
char notice_text[title_units];
bool notice_title_shows_after = false;
Showing notice_showing = {};

// The player-active flag as the last frame saw it.
bool player_was_active = false;

TextSpan<char> id3v1_field(const std::uint8_t* field) {
    const char* text = reinterpret_cast<const char*>(field);
    return {text, tag_field_length(text)};
}

void write_title(const std::uint16_t* units, std::size_t count) {
    std::uint16_t title[title_units];
    if (settings.unicode_titles)
        fit_unicode_title(units, count, title, settings.tidy_titles);
    else
        map_to_game_font(units, count, title, settings.tidy_titles);
    patch_bytes(host::title_buffer, title, sizeof title);
}

void start_showing() {
    if (!settings.show_always)
        host::at<std::uint8_t>(host::display_countdown) = title_showing_frames;
}

TextSpan<std::uint16_t> tidied(TextSpan<std::uint16_t> field) {
    if (settings.tidy_titles)
        field.length = blank_trimmed_length(field.units, field.length);
    return field;
}

// The title settings.title_format gives for the track at index, from its
// fields in UTF-16.
std::size_t format_track_title(const host::TrackRecord& track, const TagRecord* record,
                               const WideFields& wide, TextSpan<std::uint16_t> file,
                               std::uint32_t index, TitleRoom out) {
    TitleFields fields{};
    std::uint16_t year[year_size];
    fields.artist = tidied(wide.artist);
    fields.title = tidied(wide.title);
    fields.album = wide.album;
    if (record != nullptr && record->year[0] != 0) {
        for (std::size_t i = 0; i < year_size; ++i)
            year[i] = static_cast<std::uint8_t>(record->year[i]);
        fields.year = {year, year_size};
    }
    fields.track = record != nullptr ? record->track : 0;
    fields.file = file;
    // The gain the track plays at; off, none is applied.
    GainText gain{{}, 0};
    if (settings.replay_gain != ReplayGainMode::off)
        if (const TrackLevel* level = track_level_at(index))
            gain = gain_text(*level);
    fields.gain = {gain.units, gain.length};
    fields.length_ms = track.length_ms;
    fields.index = index;
    fields.count = track_count();
    std::uint16_t format[settings_line_room];
    const std::size_t format_length = title_format_units(format, settings_line_room);
    return format_title(out.units, out.room, {format, format_length}, fields);
}

// Composes the title of the track at index: what the screen shows in the
// game's font, and the now-playing file as it is. whole, when given, holds
// the fields of a record of UTF-16 fields in place of its own.
std::size_t compose_track_title(const host::TrackRecord& track, const TagRecord* record,
                                std::uint32_t index, TitleRoom out,
                                const WideFields* whole = nullptr) {
    const TextSpan<char> name = track_display_name(
        track.name, sizeof track.name, track.shortcut_target, host::shortcut_target_room);
    // A file's own name, where the game knows it by another, is UTF-16.
    const bool own_name = record != nullptr && record->file_name_length > 0;
    const bool raw_id3v1 =
        !settings.title_format_set && (record == nullptr || !record->unicode) && !own_name;
    if (!raw_id3v1) {
        std::uint16_t name_units[host::shortcut_target_room];
        const TextSpan<std::uint16_t> file =
            own_name ? TextSpan<std::uint16_t>{record_file_name(*record), record->file_name_length}
                     : TextSpan<std::uint16_t>{name_units,
                                               ansi_to_utf16(name.units, name.length, name_units,
                                                             host::shortcut_target_room)};
        WideFields own;
        if (whole == nullptr) {
            track_wide_fields(record, own);
            whole = &own;
        }
        if (settings.title_format_set)
            return format_track_title(track, record, *whole,
                                      settings.tidy_titles ? without_track_extension(file) : file,
                                      index, out);
        const TitleParts<std::uint16_t> parts = {record->has_tag != 0, whole->artist, whole->title,
                                                 file};
        return compose_title(out.units, out.room, parts, settings.tidy_titles);
    }
    // An ID3v1 tag as the file holds it, composed in the ANSI code page.
    const bool tagged = record != nullptr && record->has_tag;
    const TitleParts<char> parts = {
        tagged, tagged ? id3v1_field(record->tag + tag_artist_offset) : TextSpan<char>{},
        tagged ? id3v1_field(record->tag + tag_title_offset) : TextSpan<char>{}, name};
    char text[title_text_room];
    const std::size_t length = compose_title(text, sizeof text, parts, settings.tidy_titles);
    return ansi_to_utf16(text, length, out.units, out.room);
}

// The ID3v2 fields of the track's file, whole, over those of its record;
// false when they cannot be read.
bool read_whole_texts(const host::TrackRecord& track, const TagRecord& record, Id3v2Fields& fields,
                      WideFields& texts) {
    char room[track_path_room];
    const char* file = track_file_path(track, settings, room);
    if (file == nullptr || !read_id3v2_fields(file, ansi_to_utf16, fields))
        return false;
    // The record took each field from ID3v2 when it was there, as here; a
    // field it cut came from there.
    track_wide_fields(&record, texts);
    fields.album.length = blank_trimmed_length(fields.album.units, fields.album.length);
    const Id3v2Text* whole[] = {&fields.artist, &fields.title, &fields.album};
    TextSpan<std::uint16_t>* kept[] = {&texts.artist, &texts.title, &texts.album};
    for (std::size_t i = 0; i < 3; ++i) {
        if (whole[i]->length > 0)
            *kept[i] = {whole[i]->units, whole[i]->length};
    }
    return true;
}

// Every field of the track at index that the stream files show, from its
// record (whole, when given) and the game's: the one place they are read for
// them. The spans point into wide and the rooms given.
struct StreamRooms {
    std::uint16_t year[year_size];
    std::uint16_t file[host::shortcut_target_room];
    std::uint16_t path[host::shortcut_target_room];
    GainText gain;
    char file_path[track_path_room];
};
StreamTrack stream_track_fields(const host::TrackRecord& track, const TagRecord* record,
                                std::uint32_t index, const WideFields& wide, StreamRooms& rooms) {
    StreamTrack out{};
    out.artist = tidied(wide.artist);
    out.title = tidied(wide.title);
    out.album = wide.album;
    if (record != nullptr && record->year[0] != 0) {
        for (std::size_t i = 0; i < year_size; ++i)
            rooms.year[i] = static_cast<std::uint8_t>(record->year[i]);
        out.year = {rooms.year, year_size};
    }
    out.track_number = record != nullptr ? record->track : 0;
    const TextSpan<char> name = track_display_name(
        track.name, sizeof track.name, track.shortcut_target, host::shortcut_target_room);
    if (record != nullptr && record->file_name_length > 0) {
        out.file = {record_file_name(*record), record->file_name_length};
    } else {
        out.file = {rooms.file,
                    ansi_to_utf16(name.units, name.length, rooms.file, host::shortcut_target_room)};
    }
    // The file's own name, without the folders a path through them holds.
    for (std::size_t i = out.file.length; i > 0; --i) {
        if (out.file.units[i - 1] == '\\' || out.file.units[i - 1] == '/') {
            out.file = {out.file.units + i, out.file.length - i};
            break;
        }
    }
    // An untitled track's title is what %title% gives: the file.
    if (out.title.length == 0)
        out.title = settings.tidy_titles ? without_track_extension(out.file) : out.file;
    out.path = {rooms.path, ansi_to_utf16(track.name, strnlen(track.name, sizeof track.name),
                                          rooms.path, host::shortcut_target_room)};
    rooms.gain = GainText{{}, 0};
    if (settings.replay_gain != ReplayGainMode::off)
        if (const TrackLevel* level = track_level_at(index))
            rooms.gain = gain_text(*level);
    out.gain = {rooms.gain.units, rooms.gain.length};
    out.length_ms = track.length_ms;
    out.index = index;
    out.count = host::at<std::uint32_t>(host::track_count);
    out.file_path = track_file_path(track, settings, rooms.file_path);
    return out;
}

// The now-playing file gets the title composed, or, when the record holds a
// field cut to its room, the title composed anew from the whole fields of
// the track's file; the stream files get the fields too.
void publish_track_title(const host::TrackRecord& track, const TagRecord* record,
                         std::uint32_t index, TitleRoom out, std::size_t count) {
    const bool streams = stream_files_on();
    Id3v2Fields fields;
    WideFields texts;
    bool whole = false;
    if ((now_playing_on() || streams) && record != nullptr && record->unicode &&
        holds_cut_fields(*record)) {
        whole = read_whole_texts(track, *record, fields, texts);
        if (whole)
            count = compose_track_title(track, record, index, out, &texts);
    }
    publish_now_playing(out.units, count);
    if (!streams)
        return;
    if (!whole)
        track_wide_fields(record, texts);
    StreamRooms rooms;
    publish_stream_track(stream_track_fields(track, record, index, texts, rooms), out.units, count);
}

void show_track_title(const host::TrackRecord& track, const TagRecord* record, std::uint32_t index,
                      bool new_showing) {
    std::uint16_t fallback[wide_title_room];
    const TitleRoom out = title_room(fallback);
    const std::size_t count = compose_track_title(track, record, index, out);
    write_title(out.units, count);
    publish_track_title(track, record, index, out, count);
    if (new_showing)
        start_showing();
}

// Shows the title of the track at index, in a new showing or in the one
// that runs; false when there is no such track.
bool show_track(std::uint32_t index, bool new_showing = true) {
    const Track track = track_at(index);
    if (track.record == nullptr)
        return false;
    show_track_title(*track.record, track.tags, index, new_showing);
    shown_track = index;
    banner = Banner::done;
    notice = Notice::none;
    return true;
}

// True while the notice keeps the title display; puts the track's title
// back when its showing ends.
bool shuffle_notice_holds(std::uint32_t current) {
    switch (notice) {
    case Notice::none:
        return false;
    case Notice::waiting:
        show_text(notice_text);
        start_showing();
        notice = Notice::showing;
        start(notice_showing);
        banner = Banner::done;
        // The banner may still have held the display: the track it stood
        // for is the one put back.
        if (shown_track == no_track)
            shown_track = current;
        return true;
    case Notice::showing:
        // Another track now plays: its title ends the notice.
        if (current != shown_track)
            return false;
        if (goes_on(notice_showing))
            return true;
        if (!show_track(current, notice_title_shows_after))
            notice = Notice::none;
        return true;
    }
    return false;
}

// The file gets the title of the track that plays even when the screen
// already shows it.
void publish_track(std::uint32_t index) {
    const Track track = track_at(index);
    if (track.record == nullptr)
        return;
    std::uint16_t fallback[wide_title_room];
    const TitleRoom out = title_room(fallback);
    publish_track_title(*track.record, track.tags, index, out,
                        compose_track_title(*track.record, track.tags, index, out));
}

bool shuffle_rounds() {
    return settings.shuffle && settings.shuffle_order;
}

} // namespace

void advance_track() {
    const std::uint32_t count = track_count();
    // No tracks: nothing to choose from, and nothing to show.
    if (count == 0)
        return;
    std::uint32_t& current = host::at<std::uint32_t>(host::current_track_index);
    // An album key's jump, after which the order or the shuffle goes on
    // from its track.
    if (pending_jump < count)
        current = pending_jump;
    else
        current = shuffle_rounds() ? next_shuffled_track(count, current)
                                   : choose_track_index(count, current, settings.shuffle);
    pending_jump = no_jump;
    // The host's count or index disagrees with its list: start over at the
    // first track rather than walk past the end.
    if (!show_track(current)) {
        current = 0;
        show_track(0);
    }
    if (settings.shuffle_order)
        note_track_played(count, current);
}

void follow_playing_track() {
    allow_writer_start();
    const bool active = host::at<std::uint8_t>(host::player_active) != 0;
    const bool tuned_in = active && !player_was_active;
    if (active != player_was_active) {
        player_was_active = active;
        if (!active) {
            clear_now_playing();
            publish_stream_away();
        }
    }
    if (!active)
        return;
    const std::uint32_t count = track_count();
    const std::uint32_t current = host::at<std::uint32_t>(host::current_track_index);
    // A list built again with no track: its notice still shows, and then
    // nothing.
    if (count == 0) {
        shuffle_notice_holds(current);
        return;
    }
    // Whatever plays counts as played, the host's own choice at a tune-in
    // too, even while the banner still shows.
    if (settings.shuffle_order)
        note_track_played(count, current);
    note_playing_album(count, current);
    // Back on the station with the title shown last: the file gets it again.
    if (tuned_in && current == shown_track)
        publish_track(current);
    if (shuffle_notice_holds(current))
        return;
    switch (banner) {
    case Banner::waiting:
        if (!settings.show_banner) {
            banner = Banner::done;
            break;
        }
        banner = Banner::showing;
        start(banner_showing);
        start_showing();
        return;
    case Banner::showing:
        if (goes_on(banner_showing))
            return;
        shown_track = no_track;
        break;
    case Banner::done:
        break;
    }
    if (current == shown_track)
        return;
    if (!show_track(current)) {
        // Nothing to show for an index past the list; look again when it moves.
        shown_track = current;
        banner = Banner::done;
    }
}

void show_banner() {
    if (settings.show_banner)
        show_text(banner_text);
}

void show_notice(const char* text) {
    notice = Notice::waiting;
    std::strncpy(notice_text, text, sizeof notice_text - 1);
    notice_title_shows_after = false;
}

void show_shuffle_notice(bool on) {
    show_notice(on ? "Shuffle on" : "Shuffle off");
}

void show_notice_before_title(const char* text) {
    notice = Notice::waiting;
    std::strncpy(notice_text, text, sizeof notice_text - 1);
    notice_title_shows_after = true;
    if (host::at<std::uint8_t>(host::player_active) != 0)
        publish_track(host::at<std::uint32_t>(host::current_track_index));
}

void show_current_title() {
    show_track(host::at<std::uint32_t>(host::current_track_index));
}

void track_list_rebuilt() {
    shown_track = no_track;
    pending_jump = no_jump;
    forget_albums();
    if (settings.shuffle_order)
        reset_shuffle_order(track_count());
}

std::size_t title_format_units(std::uint16_t* out, std::size_t room) {
    const char* format = settings.title_format;
    const std::size_t length = strnlen(format, settings_line_room - 1);
    if (!settings.title_format_utf8)
        return ansi_to_utf16(format, length, out, room);
    const int units = MultiByteToWideChar(CP_UTF8, 0, format, static_cast<int>(length),
                                          reinterpret_cast<wchar_t*>(out), static_cast<int>(room));
    return units > 0 ? static_cast<std::size_t>(units) : 0;
}

void show_text(const char* text) {
    std::uint16_t units[title_text_room];
    write_title(units,
                ansi_to_utf16(text, strnlen(text, title_text_room - 1), units, title_text_room));
}
