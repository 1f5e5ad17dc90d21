// The values of the volume levelling keys, replay_gain and replay_gain_preamp.
#pragma once

#include <cstddef>
#include <cstdint>

struct LineVerdict;

// Which of a track's gains scales its stream: none, its track gain (else its
// album gain), or its album gain (else its track gain).
enum class ReplayGainMode : std::uint8_t { off, track, album };

// Gains are kept in hundredths of a decibel.
inline constexpr std::int32_t preamp_limit = 1500;
// The ReplayGain reference is far quieter than today's masters, and the game's
// normal volume leaves only +2.1 dB to raise a track by: +6 dB brings a
// typical track back to about the level it had, leaves most levelled exactly
// and raises the quietest as far as the game allows.
inline constexpr std::int32_t default_preamp = 600;

// A decibel text: spaces and tabs, a sign, digits with "." or "," and a
// fraction, then spaces and tabs, "dB" in any letter case and spaces and tabs,
// each part but the digits optional ("-7.89 dB", "+3", "-4,5", "3dB"). True,
// with the value rounded to hundredths (halves away from zero), when the text
// is all of that and the value lies within -limit..+limit hundredths (limit
// below 10^8); false, with out unchanged, otherwise.
bool parse_decibels(const char* text, std::size_t length, std::int32_t limit, std::int32_t& out);

// How the log names a mode: "off", "track", "album".
const char* replay_gain_mode_name(ReplayGainMode mode);

// Room for decibels as write_decibels writes them ("-15.25 dB" and a zero).
inline constexpr std::size_t decibels_text_room = 16;

// Hundredths of a decibel as the file would name them, with the fewest
// decimals and a sign unless zero: "+6 dB", "-4.5 dB", "+0.25 dB", "0 dB".
// Values beyond +-999.99 dB are written at that bound.
void write_decibels(std::int32_t hundredths, char (&out)[decibels_text_room]);

// The values as the settings file applies them, from text[0, length) (its
// quotes already dropped): a mode is "off" or "0", "track" or "1", "album"
// (any letter case), as the first word; a preamp is the whole value,
// decibels within -15..+15. A value they do not take leaves the setting as
// it was, and the verdict says why and what is kept.
void apply_replay_gain_mode(ReplayGainMode& mode, const char* text, std::size_t length,
                            LineVerdict& verdict);
void apply_replay_gain_preamp(std::int32_t& preamp, const char* text, std::size_t length,
                              LineVerdict& verdict);

// The log's line for the volume levelling: "Volume levelling: off", or
// "Volume levelling: track gain, preamp +6 dB". Returns the length written.
std::size_t describe_volume_levelling(ReplayGainMode mode, std::int32_t preamp, char* out,
                                      std::size_t room);
