// A title made from a format of the player's own ("[%artist% - ]%title%").
#pragma once

#include <cstddef>
#include <cstdint>

#include "playback/title.h"

// What a track's fields hold, in UTF-16. artist and title as the title shows
// them; file is the display name.
struct TitleFields {
    TextSpan<std::uint16_t> artist;
    TextSpan<std::uint16_t> title;
    TextSpan<std::uint16_t> album;
    TextSpan<std::uint16_t> year;
    TextSpan<std::uint16_t> file;
    std::uint32_t track;     // 0 for none
    std::uint32_t length_ms; // 0 for none
    std::uint32_t index;     // from 0
    std::uint32_t count;
    TextSpan<std::uint16_t> gain; // the volume levelling's, as gain_text writes it
};

// Nesting of optional parts kept track of; a "[" deeper than that is text.
inline constexpr std::size_t title_format_depth = 256;

// Writes the title that format gives for fields into out (room units, a zero
// unit included) and returns its length; what does not fit is cut.
// - %artist% %title% %album% %year% %track% %length% %file% %index% %count%
//   %gain% (any letter case) are the fields; %title% is the file when the
//   title is empty; %length% is m:ss, or h:mm:ss from an hour; %index%
//   counts from 1.
// - %% is "%"; any other "%" is itself, and reading goes on right after it.
// - [ ... ] shows its content only when none of the fields directly inside
//   it is empty (nothing but spaces and zeros); a hidden inner part is left
//   out. A "[" without its "]" is left out and its part always shows, so
//   that a forgotten "]" never hides the title; a "]" without its "[" is
//   itself.
std::size_t format_title(std::uint16_t* out, std::size_t room, TextSpan<std::uint16_t> format,
                         const TitleFields& fields);

// What a format holds that a player would want to know of: each kind once.
inline constexpr std::size_t title_field_name_most = 24;
struct TitleFormatCheck {
    // "%name%" with a name of ASCII letters, digits and "_" that is no
    // field: it shows as typed.
    unsigned unknown_fields;
    char first_unknown[title_field_name_most + 3]; // as typed, its "%" included
    const char* closest; // the field within two letters of it ("artist"), or null
    bool unclosed_part;  // a "[" without its "]"
    bool stray_close;    // a "]" without its "["
    bool no_field;       // not one field: every track shows the same text
};
TitleFormatCheck check_title_format(TextSpan<std::uint16_t> format);

// The log's words for problem number which (from 0) of those the check
// found, for example
// Title format: %artst% is not a field and shows as typed (did you mean %artist%?)
// Returns the length written, 0 past the last problem.
std::size_t describe_title_format_check(const TitleFormatCheck& check, unsigned which, char* out,
                                        std::size_t room);

// Whether a field counts as empty: nothing but spaces and zero units.
bool is_blank(TextSpan<std::uint16_t> text);
