// The album keys: the first track of the next album or of the one before,
// an album being the folder a track is in (playback/albums.h).
#pragma once

#include <cstdint>

// Next album: the next in list order, wrapping; with shuffle, the next of a
// round of albums. The album's first track starts as the next key starts a
// track: the stream is skipped to its end, and the advance takes it.
void jump_to_next_album();

// Previous album: the album before in list order, wrapping; with shuffle, the
// album played before. A track that is not its album's first and has played
// more than 3 s goes back to its own album's first track instead.
void jump_to_previous_album();

// Once a frame while the player plays: the album of the playing track joins
// the history the previous-album key steps back through, while an album key
// is bound.
void note_playing_album(std::uint32_t count, std::uint32_t current);

// After the host rebuilt its list: the albums are found anew when next needed,
// with a new round and history.
void forget_albums();
