/*
 * Checks the way from a track's replay gain to the volume played and the text shown, with gains in
 * hundredths of a decibel. track_level picks a gain by mode, adds the preamp and gives a factor;
 * levelled_volume applies that factor to a volume, and gain_text writes the gain out. Expected
 * factors and volumes are worked out separately with std::pow and std::lround.
 */
#include "library/volume_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string text_of(const GainText& t) {
    return std::string(t.units, t.units + t.length);
}

Gain gain(int hundredths) {
    return {true, static_cast<std::int16_t>(hundredths)};
}

} // namespace

TEST(VolumeLevel, FactorIsTenToTheGainOverTwenty) {
    for (std::int32_t h = -10000; h <= 10000; h += 7) {
        SCOPED_TRACE(h);
        const double exact = std::pow(10.0, h / 2000.0);
        // The tolerance is relative, because the factor runs from 0.00001 to 100000 over this
        // range and a fixed one would be too loose at the low end.
        EXPECT_NEAR(decibel_factor(h), exact, exact * 1e-14);
    }
    // Steps of 7 from -10000 pass over 0, so the exact 1.0 needs its own check. Gains beyond 10000
    // either way are held at that limit.
    EXPECT_EQ(decibel_factor(0), 1.0);
    EXPECT_EQ(decibel_factor(50000), decibel_factor(10000));
    EXPECT_EQ(decibel_factor(-50000), decibel_factor(-10000));
}

// The nearest whole number of the exact product, for every volume the host
// gives, over the gains a track and the preamp can make.
TEST(VolumeLevel, RoundsToTheNearestAndHoldsWithin0To127) {
    for (std::int32_t h = -6600; h <= 6600; h += 13) {
        const double factor = decibel_factor(h);
        for (std::int32_t volume = 0; volume <= most_stream_volume; ++volume) {
            const double exact = volume * std::pow(10.0, h / 2000.0);
            const long nearest = std::lround(exact);
            ASSERT_EQ(levelled_volume(volume, factor), nearest > 127 ? 127 : nearest)
                << volume << " at " << h;
        }
    }
    // Pairs around a rounding edge: 127 at -602 is about 63.504 and gives 64, at -603 about 63.43
    // and gives 63. A volume above 127 is not cut before the factor: 300 at -1000 is about 94.9,
    // so 95.
    const struct {
        std::int32_t volume;
        std::int32_t hundredths;
        std::int32_t level;
    } cases[] = {
        {100, -600, 50}, {100, 200, 126},  {100, 210, 127}, {127, 1, 127}, {127, -602, 64},
        {127, -603, 63}, {1, -602, 1},     {1, -603, 0},    {0, 6600, 0},  {127, -6600, 0},
        {-5, 0, 0},      {300, -1000, 95}, {300, 0, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.volume) + " at " + std::to_string(c.hundredths));
        EXPECT_EQ(levelled_volume(c.volume, decibel_factor(c.hundredths)), c.level);
    }
}

TEST(VolumeLevel, TrackLevelAddsThePreampOrIsThePreampAlone) {
    ReplayGains tagged{};
    tagged.lame.track = gain(-830);
    tagged.ape.album = gain(-500);
    const ReplayGains untagged{};

    // Track mode takes -830 and the preamp's 600, which makes -230; album mode below takes -500
    // and -150.
    const TrackLevel track = track_level(tagged, ReplayGainMode::track, 600);
    EXPECT_EQ(track.applied, -230);
    EXPECT_TRUE(track.own_gain);
    EXPECT_EQ(track.factor, decibel_factor(-230));
    EXPECT_EQ(track_level(tagged, ReplayGainMode::album, -150).applied, -650);

    const TrackLevel alone = track_level(untagged, ReplayGainMode::track, 150);
    EXPECT_EQ(alone.applied, 150);
    EXPECT_FALSE(alone.own_gain);
    EXPECT_EQ(alone.factor, decibel_factor(150));

    // Off ignores the preamp too, so the factor is exactly 1.
    const TrackLevel off = track_level(tagged, ReplayGainMode::off, 600);
    EXPECT_EQ(off.factor, 1.0);
    EXPECT_FALSE(off.own_gain);
}

// Halves round away from zero, so -625 reads -6.3, and a gain that rounds to zero has a plus sign,
// as -4 does. The factors passed in are not held, yet 300 and 6600 both read +2.1, so the text
// must apply the hold itself.
TEST(VolumeLevel, GainTextHasOneDecimalASignAndTheHold) {
    const struct {
        std::int32_t applied;
        const char* text;
    } cases[] = {
        {-620, "-6.2 dB"},   {150, "+1.5 dB"}, {-6600, "-66.0 dB"}, {0, "+0.0 dB"},
        {-4, "+0.0 dB"},     {-5, "-0.1 dB"},  {5, "+0.1 dB"},      {-625, "-6.3 dB"},
        {204, "+2.0 dB"},    {205, "+2.1 dB"}, {300, "+2.1 dB"},    {6600, "+2.1 dB"},
        {-1049, "-10.5 dB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.applied);
        EXPECT_EQ(text_of(gain_text({decibel_factor(c.applied), c.applied, true})), c.text);
    }
    EXPECT_EQ(text_of(gain_text({decibel_factor(600), 600, false})), "");
}

// A track is raised no further than the normal volume can be, so that the
// game's ducking and fades still turn it down as far as they would.
TEST(VolumeLevel, FactorIsHeldWhereTheNormalVolumeReaches127) {
    ReplayGains quiet{};
    quiet.id3v2.track = gain(400);
    const ReplayGains untagged{};
    const TrackLevel levels[] = {
        track_level(quiet, ReplayGainMode::track, 600),
        track_level(untagged, ReplayGainMode::album, 600),
    };
    for (const TrackLevel& level : levels) {
        EXPECT_EQ(level.factor, most_level_factor);
        EXPECT_EQ(levelled_volume(100, level.factor), 127);
        // Without the hold, 25 would come to 79 at the first level's 1000 and to 50 at the
        // second's 600.
        EXPECT_EQ(levelled_volume(25, level.factor), 32);
        EXPECT_EQ(levelled_volume(0, level.factor), 0);
    }
    // Only the factor is held; applied keeps the full sum of 400 and 600.
    EXPECT_EQ(track_level(quiet, ReplayGainMode::track, 600).applied, 1000);
    // Just below the hold the factor is the gain's own.
    const TrackLevel near = track_level(quiet, ReplayGainMode::track, -200);
    EXPECT_EQ(near.factor, decibel_factor(200));
    EXPECT_EQ(levelled_volume(100, near.factor), 126);
}
