// The text of a track's title, before it is fitted to the host's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/display_name.h"
#include "text/span.h"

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
// or the file name, which drops a ".mp3" extension in any letter case.
// Whatever does not fit is cut.
template <typename Unit>
std::size_t compose_title(Unit* out, std::size_t room, const TitleParts<Unit>& parts, bool tidy);

// name without a ".mp3" extension in any letter case.
template <typename Unit>
TextSpan<Unit> without_mp3_extension(TextSpan<Unit> name);
