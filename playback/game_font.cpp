/*
 * Both entry points hand their units and the fixed-size out array straight to fit_title.
 */
#include "playback/game_font.h"

void map_to_game_font(const std::uint16_t* units, std::size_t count, std::uint16_t (&out)[title_units]) {
    fit_title(units, count, out);
}

void fit_unicode_title(const std::uint16_t* units, std::size_t count, std::uint16_t (&out)[title_units]) {
    fit_title(units, count, out);
}
