// The now-playing JSON document: every field of the playing track, for a
// stream overlay. Pure: the binding hands in the fields and the clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "playback/title.h"

// Where the cover written beside the document came from.
enum class CoverSource : std::uint8_t { none, embedded, folder };

// A text of length 0 is null in the document, never "".
struct NowPlayingFields {
    bool playing;
    // false once the game ends, or before any track: every key but playing
    // is then null.
    bool has_track;
    TextSpan<std::uint16_t> artist, title, album, year, track, file, path;
    std::uint32_t length_ms; // the game's own length; 0 for none
    std::int64_t position_ms;
    std::int64_t updated_at_ms;   // UTC, milliseconds since 1970
    TextSpan<std::uint16_t> gain; // as gain_text writes it ("-6.2 dB"); empty for none
    bool shuffle;
    std::uint32_t index; // from 0
    std::uint32_t count;
    TextSpan<char> text; // the now-playing file's line, UTF-8, without its line end
    CoverSource cover;
    TextSpan<std::uint16_t> cover_file; // empty without a cover file
};

// Bytes enough for the document of these fields.
std::size_t now_playing_json_room(const NowPlayingFields& fields);

// The document as one JSON object in UTF-8 without a byte-order mark, into
// out; returns its length, or 0 when room is short. Control characters are
// escaped as \u00XX, a surrogate without its pair and a byte of text that is
// no UTF-8 are U+FFFD. started_at is updated_at - position_ms; the times are
// ISO 8601 with milliseconds ("2027-01-03T07:01:37.123Z").
std::size_t write_now_playing_json(const NowPlayingFields& fields, char* out, std::size_t room);

// The ISO 8601 text of a UTC time in milliseconds since 1970 (24 bytes, no
// zero after them); a year outside 0000-9999 is clamped to it.
inline constexpr std::size_t iso_time_size = 24;
void write_iso_time(std::int64_t ms, char (&out)[iso_time_size]);
