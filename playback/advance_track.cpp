#include <cstring>

#include "catalogue/tag.h"
#include "module/host.h"
#include "module/patch.h"
#include "playback/advance.h"
#include "playback/game_font.h"
#include "playback/shuffle_order.h"
#include "playback/title.h"
#include "settings/settings.h"

namespace {

// Frames a new title stays on screen; the banner's own showing at the first
// tune-in lasts as long.
constexpr std::uint8_t title_showing_frames = 60;
// Room for a title composed from UTF-16 fields: the longest artist, " - "
// and the longest display name.
constexpr std::size_t wide_title_room = tag_text_room + 3 + host::shortcut_target_room + 1;

// The index of the track whose title the buffer shows; none after a list
// rebuild and before the first title.
constexpr std::uint32_t no_track = 0xFFFFFFFF;
std::uint32_t shown_track = no_track;

// The banner of start-up waits for the first tune-in, then gets one showing
// of its own, counted here so that it also ends with show_always.
enum class Banner : std::uint8_t { waiting, showing, done };
Banner banner = Banner::waiting;
std::uint8_t banner_frames_left = 0;

// The shuffle notice goes up in the frame's step after the keys and counts
// its frames there, as the banner does; the track's title comes back at its
// end.
enum class Notice : std::uint8_t { none, waiting, showing };
Notice notice = Notice::none;
bool notice_shuffle_on = false;
std::uint8_t notice_frames_left = 0;

TextSpan<char> id3v1_field(const std::uint8_t* field) {
    const char* text = reinterpret_cast<const char*>(field);
    return {text, tag_field_length(text)};
}

void write_title(const std::uint16_t* units, std::size_t count) {
    std::uint16_t title[title_units];
    if (settings.unicode_titles)
        fit_unicode_title(units, count, title);
    else
        map_to_game_font(units, count, title);
    patch_bytes(host::title_buffer, title, sizeof title);
}

void start_showing() {
    if (!settings.show_always)
        host::at<std::uint8_t>(host::display_countdown) = title_showing_frames;
}

void show_track_title(const host::TrackRecord& track, const TagRecord* record, bool new_showing) {
    const TextSpan<char> name = track_display_name(track.name, sizeof track.name,
                                                   track.shortcut_target, host::shortcut_target_room);
    std::uint16_t units[wide_title_room];
    std::size_t count;
    if (record != nullptr && record->unicode) {
        std::uint16_t name_units[host::shortcut_target_room];
        const TagText& text = record->text;
        const TitleParts<std::uint16_t> parts = {
            record->has_tag,
            {text.units, text.artist_length},
            {text.units + text.artist_length, text.title_length},
            {name_units, ansi_to_utf16(name.units, name.length, name_units, host::shortcut_target_room)}};
        count = compose_title(units, wide_title_room, parts, settings.tidy_titles);
    } else {
        const bool tagged = record != nullptr && record->has_tag;
        const TitleParts<char> parts = {
            tagged,
            tagged ? id3v1_field(record->tag + tag_artist_offset) : TextSpan<char>{},
            tagged ? id3v1_field(record->tag + tag_title_offset) : TextSpan<char>{},
            name};
        char text[title_text_room];
        const std::size_t length = compose_title(text, sizeof text, parts, settings.tidy_titles);
        count = ansi_to_utf16(text, length, units, wide_title_room);
    }
    write_title(units, count);
    if (new_showing)
        start_showing();
}

// The host record and the catalogue record of track index; null when the
// host's list ends before it.
const host::TrackRecord* find_track(std::uint32_t index, const TagRecord*& record) {
    const host::TrackRecord* track = host::at<host::TrackRecord*>(host::track_list_head);
    record = catalogue_head.next;
    for (std::uint32_t i = 0; i < index && track != nullptr; ++i) {
        track = track->next;
        if (record != nullptr)
            record = record->next;
    }
    return track;
}

// Shows the title of the track at index, in a new showing or in the one
// that runs; false when there is no such track.
bool show_track(std::uint32_t index, bool new_showing = true) {
    const TagRecord* record;
    const host::TrackRecord* track = find_track(index, record);
    if (track == nullptr)
        return false;
    show_track_title(*track, record, new_showing);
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
        show_text(notice_shuffle_on ? "Shuffle on" : "Shuffle off");
        start_showing();
        notice = Notice::showing;
        notice_frames_left = title_showing_frames;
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
        if (--notice_frames_left > 0)
            return true;
        if (!show_track(current, false))
            notice = Notice::none;
        return true;
    }
    return false;
}

bool shuffle_rounds() {
    return settings.shuffle && settings.shuffle_order;
}

} // namespace

void advance_track() {
    const std::uint32_t count = host::at<std::uint32_t>(host::track_count);
    // No tracks: nothing to choose from, and nothing to show.
    if (count == 0)
        return;
    std::uint32_t& current = host::at<std::uint32_t>(host::current_track_index);
    current = shuffle_rounds() ? next_shuffled_track(count, current)
                               : choose_track_index(count, current, settings.shuffle);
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
    if (host::at<std::uint8_t>(host::player_active) == 0)
        return;
    const std::uint32_t count = host::at<std::uint32_t>(host::track_count);
    if (count == 0)
        return;
    const std::uint32_t current = host::at<std::uint32_t>(host::current_track_index);
    // Whatever plays counts as played, the host's own choice at a tune-in
    // too, even while the banner still shows.
    if (settings.shuffle_order)
        note_track_played(count, current);
    if (shuffle_notice_holds(current))
        return;
    switch (banner) {
    case Banner::waiting:
        banner = Banner::showing;
        banner_frames_left = title_showing_frames;
        start_showing();
        return;
    case Banner::showing:
        if (--banner_frames_left > 0)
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

void show_shuffle_notice(bool on) {
    notice = Notice::waiting;
    notice_shuffle_on = on;
}

void show_current_title() {
    show_track(host::at<std::uint32_t>(host::current_track_index));
}

void track_list_rebuilt() {
    shown_track = no_track;
    if (settings.shuffle_order)
        reset_shuffle_order(host::at<std::uint32_t>(host::track_count));
}

void show_text(const char* text) {
    std::uint16_t units[title_text_room];
    write_title(units, ansi_to_utf16(text, strnlen(text, title_text_room - 1), units, title_text_room));
}
