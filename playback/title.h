// The text of a track's title, before it is fitted to the host's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// A run of text units (narrow characters or UTF-16 units), not terminated.
template <typename Unit>
struct TextSpan {
    const Unit* units;
    std::size_t length;
};

// What a title is made of: the tag's fields, when the track has a tag, and
// the name that stands in for them.
template <typename Unit>
struct TitleParts {
    bool tagged;
    TextSpan<Unit> artist;
    TextSpan<Unit> title;
    TextSpan<Unit> file_name;
};

// Composes the title into out (room units, its zero included) and returns
// its length. Plain: "artist - title" from a tagged track, padding kept,
// else the file name. Tidy: trailing spaces and zeros of each field
// dropped, "artist - title", the title alone, "artist - " and the file name,
// or the file name, which drops a ".mp3" or ".wav" extension in any letter
// case. Whatever does not fit is cut.
template <typename Unit>
std::size_t compose_title(Unit* out, std::size_t room, const TitleParts<Unit>& parts, bool tidy);

// name without a ".mp3" or ".wav" extension in any letter case.
template <typename Unit>
TextSpan<Unit> without_track_extension(TextSpan<Unit> name);

// The name a track shows when no tag names it: the host's file name (read
// no further than name_room bytes), or for a shortcut its target's file name,
// what follows the last "\" or "/" (read no further than target_room bytes).
TextSpan<char> track_display_name(const char* file_name, std::size_t name_room,
                                  const char* shortcut_target, std::size_t target_room);
