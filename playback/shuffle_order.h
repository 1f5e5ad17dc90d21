// Shuffle as a music player does it: rounds in which every track plays once,
// and a history to step back through.
//
// A round draws the tracks of the list in random order, each once; none of
// the last half of a round (at most 20 tracks), nor the track playing then,
// plays in the first as many places of the next round, so that a track comes
// back no sooner than that (a list of one track just plays it again). The
// history holds the last 64 tracks that started, the playing one included,
// so a step back can go 63 tracks deep; a step back from the oldest entry
// plays that entry again. After steps back, the following advances replay
// the history forward before anything new is drawn. All state is
// module-wide.
#pragma once

#include <cstdint>

// Tracks the history holds, the playing one included.
inline constexpr std::uint32_t shuffle_history_length = 64;

// A number below bound (> 0), uniform, from a splitmix64 generator whose
// state is any value, zero included; steps the state.
std::uint32_t draw_below(std::uint64_t& state, std::uint32_t bound);

// Seeds the generator the rounds are drawn from.
void seed_shuffle_order(std::uint64_t seed);

// A new list of count tracks: the round starts afresh, the history and a
// pending step back are dropped.
void reset_shuffle_order(std::uint32_t count);

// A track started that next_shuffled_track did not choose (an advance in
// order, a tune-in, the current track after a rebuild): it becomes the newest
// history entry, dropping the entries a step back had left ahead of it, and
// counts as played in this round. A pending step back is dropped. The track
// the history already has as playing, and an index outside the list, change
// nothing. A count other than the last one acts as a reset first.
void note_track_played(std::uint32_t count, std::uint32_t index);

// Shuffle switched on with current playing: a round starts afresh, with
// current played in it, whatever played in order before. The history stays.
void restart_shuffle_round(std::uint32_t count, std::uint32_t current);

// Asks the next next_shuffled_track to go back one step in the history.
void step_back_in_shuffle_order();

// The track that plays after current in a list of count tracks with shuffle
// on: one step back when asked for, else the next history entry when steps
// back left some ahead, else a new draw from the round. A current track the
// order does not know of (the host moved without telling it) is recorded as
// played first; a current outside the list is ignored. A count other than
// the last one acts as a reset first. Always below count; 0 for an empty
// list.
std::uint32_t next_shuffled_track(std::uint32_t count, std::uint32_t current);
