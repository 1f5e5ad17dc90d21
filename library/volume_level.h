// The volume levelling: what the MP3 player's stream volume is scaled by for
// a track, and the gain the title shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/replay_gain.h"

// The stream volumes the host gives and takes.
inline constexpr std::int32_t most_stream_volume = 127;

// 10^(hundredths / 2000): the factor a gain in hundredths of a decibel
// scales a volume by. Gains beyond +-100 dB, where every volume from 1 to
// 127 is already 0 or held at 127, are taken as +-100 dB.
double decibel_factor(std::int32_t hundredths);

// volume times factor, rounded to the nearest whole number and held within
// 0..most_stream_volume.
std::int32_t levelled_volume(std::int32_t volume, double factor);

// A track's levelling, worked out once from the gains its file gave.
struct TrackLevel {
    double factor;        // what each volume for the track is multiplied by
    std::int32_t applied; // hundredths of a decibel: the track's gain and the preamp
    bool own_gain;        // the track has a gain: the preamp alone is not shown
};

// The station's normal volume, which the host can raise to 127 at most.
inline constexpr std::int32_t normal_stream_volume = 100;
// What a track's volumes are multiplied by at most: the most the normal
// volume can be raised (+2.1 dB). A track raised further would reach 127 at
// the normal volume and stay there while the game turns the station down a
// little, so the ducking and fades would lose their depth.
inline constexpr double most_level_factor =
    static_cast<double>(most_stream_volume) / normal_stream_volume;

// With a gain the mode takes, that gain and the preamp; without one, the
// preamp alone; off, the volume as it is. The factor is held at
// most_level_factor; applied is not.
TrackLevel track_level(const ReplayGains& gains, ReplayGainMode mode, std::int32_t preamp);

// The level track_level gives for applied hundredths (own_gain as it says),
// as a track's level is made again from the two.
TrackLevel applied_level(std::int32_t applied, bool own_gain);

// The gain applied at the station's normal volume of 100, at most +2.1 dB
// (127/100), as the title shows it: one decimal, a sign always, " dB"
// ("-6.2 dB", "+1.5 dB", "+0.0 dB"). Empty for a track without a gain.
inline constexpr std::size_t gain_text_room = 16;
struct GainText {
    std::uint16_t units[gain_text_room];
    std::size_t length;
};
GainText gain_text(const TrackLevel& level);
