/*
 * Turns the text of the volume levelling settings into a mode and a preamp in hundredths of a
 * decibel, and turns both back into words. The apply functions parse straight into the setting,
 * which a failed parse leaves as it was. They then put the value still in force into the verdict,
 * so that the report shows what was kept.
 */
#include "settings/gain_values.h"

#include <cstring>

#include "settings/ascii.h"
#include "text/format.h"
#include "settings/settings.h"

namespace {

// Digits of a whole part past this are read but are already out of any limit.
constexpr std::uint32_t whole_digits_held = 100000;
// Holds the whole part to three digits (999.99 dB), which bounds the length of the text written.
constexpr std::uint32_t most_written = 99999;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t skip_blanks(const char* text, std::size_t length, std::size_t at) {
    while (at < length && is_blank(text[at]))
        ++at;
    return at;
}

struct ModeName {
    const char* name;
    ReplayGainMode mode;
};

// The names must be lower case, as equals_folded folds only the text it is given.
constexpr ModeName mode_names[] = {
    {"off", ReplayGainMode::off},     {"0", ReplayGainMode::off},
    {"track", ReplayGainMode::track}, {"1", ReplayGainMode::track},
    {"album", ReplayGainMode::album},
};

// The mode that the first word of text[0, length) names; false, with mode
// unchanged, for none.
bool parse_replay_gain_mode(const char* text, std::size_t length, ReplayGainMode& mode) {
    // Only the first word is compared, so "track" followed by a blank and more text still names a
    // mode.
    std::size_t word = 0;
    while (word < length && !is_blank(text[word]))
        ++word;
    for (const ModeName& known : mode_names) {
        if (equals_folded(text, word, known.name)) {
            mode = known.mode;
            return true;
        }
    }
    return false;
}

} // namespace

// Works on the magnitude and puts the sign on last. out is written only on success, which
// apply_replay_gain_preamp relies on to keep the old preamp.
bool parse_decibels(const char* text, std::size_t length, std::int32_t limit, std::int32_t& out) {
    std::size_t i = skip_blanks(text, length, 0);
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint32_t whole = 0;
    bool any_digit = false;
    for (; i < length && is_digit(text[i]); ++i) {
        any_digit = true;
        // Once at 100000 or more, whole stops growing, so a long run of digits cannot overflow and
        // wrap back into range.
        if (whole < whole_digits_held)
            whole = whole * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    // Thousandths decide the rounding to hundredths; any digit past them
    // only whether the value lies beyond a bound it would otherwise meet.
    std::uint32_t thousandths = 0;
    bool beyond_thousandths = false;
    if (i < length && (text[i] == '.' || text[i] == ',')) {
        int place = 0;
        for (++i; i < length && is_digit(text[i]); ++i, ++place) {
            any_digit = true;
            if (place < 3)
                thousandths = thousandths * 10 + static_cast<std::uint32_t>(text[i] - '0');
            else if (text[i] != '0')
                beyond_thousandths = true;
        }
        // Pads a short fraction to three places: "1.5" gives 500 thousandths, not 5.
        for (; place < 3; ++place)
            thousandths *= 10;
    }
    if (!any_digit)
        return false;
    i = skip_blanks(text, length, i);
    // i never passes length, so the unsigned difference cannot wrap.
    if (length - i >= 2 && fold_ascii(text[i]) == 'd' && fold_ascii(text[i + 1]) == 'b')
        i = skip_blanks(text, length, i + 2);
    // Text left over after the number and its unit makes the whole value invalid. With whole at
    // most 99999, the sum below stays within 99999999.
    if (i != length || whole >= whole_digits_held)
        return false;
    // In 32 bits: the module has no 64-bit division of its own.
    const std::uint32_t value = whole * 1000 + thousandths;
    const std::uint32_t bound = static_cast<std::uint32_t>(limit) * 10;
    // With a limit of 1500 the bound is 15000: "15.000" passes, while "15.0001" has the same value
    // but is refused for its fourth decimal.
    if (value > bound || (value == bound && beyond_thousandths))
        return false;
    // Rounding the magnitude sends halves away from zero: 6.125 gives 613 and -6.125 gives -613.
    const auto hundredths = static_cast<std::int32_t>((value + 5) / 10);
    out = negative ? -hundredths : hundredths;
    return true;
}

const char* replay_gain_mode_name(ReplayGainMode mode) {
    switch (mode) {
    case ReplayGainMode::track:
        return "track";
    case ReplayGainMode::album:
        return "album";
    case ReplayGainMode::off:
        break;
    }
    return "off";
}

void write_decibels(std::int32_t hundredths, char (&out)[decibels_text_room]) {
    const char* sign = hundredths > 0 ? "+" : hundredths < 0 ? "-" : "";
    // Negated as unsigned, because the lowest 32-bit value has no positive counterpart.
    std::uint32_t magnitude = hundredths < 0 ? 0u - static_cast<std::uint32_t>(hundredths)
                                             : static_cast<std::uint32_t>(hundredths);
    if (magnitude > most_written)
        magnitude = most_written;
    const unsigned whole = magnitude / 100;
    const unsigned fraction = magnitude % 100;
    // Drops zeros at the end of the fraction: 600 is "+6 dB", -150 is "-1.5 dB" and 5 is "+0.05
    // dB".
    if (fraction == 0)
        format_text(out, sizeof out, "%s%u dB", sign, whole);
    else if (fraction % 10 == 0)
        format_text(out, sizeof out, "%s%u.%u dB", sign, whole, fraction / 10);
    else
        format_text(out, sizeof out, "%s%u.%02u dB", sign, whole, fraction);
}

void apply_replay_gain_mode(ReplayGainMode& mode, const char* text, std::size_t length,
                            LineVerdict& verdict) {
    if (!parse_replay_gain_mode(text, length, mode)) {
        verdict.problem = LineProblem::not_a_gain_mode;
        std::strcpy(verdict.kept, replay_gain_mode_name(mode));
    }
}

void apply_replay_gain_preamp(std::int32_t& preamp, const char* text, std::size_t length,
                              LineVerdict& verdict) {
    if (!parse_decibels(text, length, preamp_limit, preamp)) {
        verdict.problem = LineProblem::not_a_preamp;
        char written[decibels_text_room];
        write_decibels(preamp, written);
        std::strcpy(verdict.kept, written);
    }
}

std::size_t describe_volume_levelling(ReplayGainMode mode, std::int32_t preamp, char* out,
                                      std::size_t room) {
    // The preamp is left out here, as track_level does not apply it when the mode is off.
    if (mode == ReplayGainMode::off)
        return format_text(out, room, "Volume levelling: off");
    char written[decibels_text_room];
    write_decibels(preamp, written);
    return format_text(out, room, "Volume levelling: %s gain, preamp %s",
                       replay_gain_mode_name(mode), written);
}
