// The title in the codes the game's font draws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "playback/advance.h"

// Maps count UTF-16 units (stopping early at a zero unit) to the codes the
// game's text renderer draws, cut to at most 89 units and a zero unit; the
// rest of out is zero. The codes are U+0020 to U+007D except "_", the game's
// own codes 128 to 177 for its accented letters and punctuation, and 95 for
// º. Other letters are spelled in those (ł l, Щ Shch, θ th, ου ou, ệ ê), a
// combining mark joins the letter before it where the font has the result,
// and what has no spelling is "?". A spelled-out letter that does not fit
// whole is left out, with all that follows it. With dots, a text that does
// not fit ends in "..." after its last space within the first 86 units, or
// after those 86 units when there is none.
void map_to_game_font(const std::uint16_t* units, std::size_t count,
                      std::uint16_t (&out)[title_units], bool dots = false);

// For a font that draws Unicode: the units as they are, "~" made "-", fitted
// as fit_title does, with dots as map_to_game_font does.
void fit_unicode_title(const std::uint16_t* units, std::size_t count,
                       std::uint16_t (&out)[title_units], bool dots = false);
