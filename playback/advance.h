// Choosing the next track and publishing its title.
#pragma once

#include <cstddef>
#include <cstdint>

// -1 while a step back asked for by the previous-track key is not yet taken.
extern std::int32_t pending_previous;
// The track the next advance starts, asked for by an album key; no_jump
// while none is.
inline constexpr std::uint32_t no_jump = 0xFFFFFFFF;
extern std::uint32_t pending_jump;
// The random generator's state; 1 at load, never seeded.
extern std::uint32_t random_state;

// Steps the generator; a value from 0 to 32767.
std::uint32_t next_random();

// The index to play after index in a list of count tracks (count > 0):
// random with shuffle (a pending step back stays pending), else one back
// when a step back is pending (and clears it), else the next one, wrapping.
std::uint32_t choose_track_index(std::uint32_t count, std::uint32_t index, bool shuffle);

// Room for a narrow title: the longest host file name and its zero.
inline constexpr std::size_t title_text_room = 261;

// The host's title buffer in UTF-16 units.
inline constexpr std::size_t title_units = 90;

// Fits count UTF-16 units into the title buffer: at most 89 units and a zero
// unit, never cutting a surrogate pair; the rest of out is zero.
void fit_title(const std::uint16_t* units, std::size_t count, std::uint16_t (&out)[title_units]);

// Runs at the host's advance site: picks the new index, writes it and the
// title into the host and restarts the title countdown.
void advance_track();

// At start-up: the player's banner in the title buffer until the first
// tune-in, unless show_banner is off.
void show_banner();

// Runs once a host frame, after the hot keys: when the host plays another
// track than the title shows (the host tunes in to the player by itself, and
// the list may have been rebuilt), shows that track's title; the first
// tune-in shows the banner first, unless show_banner is off.
void follow_playing_track();

// Shows a key's words (ASCII) in the title display from the next frame, for
// one showing; then the playing track's title is put back without a showing
// of its own. A title shown meanwhile ends it.
void show_notice(const char* text);

// The shuffle key's notice: "Shuffle on" or "Shuffle off".
void show_shuffle_notice(bool on);

// Shows a notice (the reload's, the rescan's: ASCII) in the title display in
// this frame's step after the keys (or at the next tune-in, while the player
// is away), for one showing, in place of the banner or a notice;
// then the playing track's title shows in a showing of its own. The
// now-playing file gets that title at once.
void show_notice_before_title(const char* text);

// Shows the current track's title again.
void show_current_title();

// After the host rebuilt its list: the track at the current index is new.
void track_list_rebuilt();

// Narrow text in the ANSI code page into the title buffer, in the font the
// settings choose.
void show_text(const char* text);

// settings.title_format in UTF-16, read as UTF-8 or in the ANSI code page as
// the settings say it is written, into out (room units); returns its length.
std::size_t title_format_units(std::uint16_t* out, std::size_t room);
