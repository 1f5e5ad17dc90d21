/*
 * Runs short settings texts through apply_settings_text and checks the volume levelling mode and
 * preamp that result, along with the exact wording of the issues reported. Each table row begins
 * with a fresh copy of default_settings, so rows cannot affect each other, and a row that needs an
 * earlier value puts two lines in one text. A refused value leaves the value before it in force,
 * and the issue names that kept value. The last test calls the two text writers directly, without
 * any settings text.
 */
#include "settings/gain_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"

namespace {

struct Applied {
    Settings settings;
    std::vector<std::string> issues;
};

// The callback captures nothing, so the list of issues reaches it through the context pointer.
// Issues are kept in the order they are reported.
Applied apply(const std::string& text) {
    Applied a{default_settings, {}};
    apply_settings_text(
        a.settings, text.data(), text.size(),
        [](void* context, const SettingsIssue& issue) {
            // This buffer lasts only for the one call; push_back builds a std::string from it, up
            // to the terminating zero, before it goes.
            char words[400];
            describe_settings_issue(issue, words, sizeof words);
            static_cast<std::vector<std::string>*>(context)->push_back(words);
        },
        &a.issues);
    return a;
}

} // namespace

TEST(GainValues, LeftOutTheVolumeIsLeftAlone) {
    // Other tests lean on these defaults: a refused first value is expected to leave off and
    // default_preamp behind.
    EXPECT_EQ(default_settings.replay_gain, ReplayGainMode::off);
    EXPECT_EQ(default_settings.replay_gain_preamp, default_preamp);
}

TEST(GainValues, ModeIsOffTrackOrAlbumInAnyLetterCase) {
    // Off is the default, so a lone "replay_gain off" would pass even if it were ignored; the off
    // and 0 rows therefore set another mode first. In the same way, refusing 2 after album must
    // keep album and not fall back to off.
    const struct {
        const char* lines;
        ReplayGainMode mode;
        const char* issue; // null for none
    } cases[] = {
        {"replay_gain track\n", ReplayGainMode::track, nullptr},
        {"REPLAY_GAIN Track\r\n", ReplayGainMode::track, nullptr},
        {"replay_gain 1\n", ReplayGainMode::track, nullptr},
        {"replay_gain ALBUM\n", ReplayGainMode::album, nullptr},
        {"replay_gain \"album\"\n", ReplayGainMode::album, nullptr},
        {"replay_gain album\nreplay_gain off\n", ReplayGainMode::off, nullptr},
        {"replay_gain track\nreplay_gain 0\n", ReplayGainMode::off, nullptr},
        {"replay_gain loud\n", ReplayGainMode::off,
         "line 1: replay_gain \"loud\" is not off, track or album; off kept"},
        {"replay_gain album\nreplay_gain 2\n", ReplayGainMode::album,
         "line 2: replay_gain \"2\" is not off, track or album; album kept"},
        {"replay_gain on\n", ReplayGainMode::off,
         "line 1: replay_gain \"on\" is not off, track or album; off kept"},
        {"replay_gain tracks\n", ReplayGainMode::off,
         "line 1: replay_gain \"tracks\" is not off, track or album; off kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const Applied a = apply(c.lines);
        EXPECT_EQ(a.settings.replay_gain, c.mode);
        // Comparing the whole list also fails on a second issue or an unexpected one, not just on
        // wrong wording.
        EXPECT_EQ(a.issues,
                  c.issue ? std::vector<std::string>{c.issue} : std::vector<std::string>{});
    }
}

TEST(GainValues, PreampIsDecibelsFromMinus15ToPlus15) {
    // The preamp is held in hundredths of a decibel: -4,5 gives -450, and 2.345 rounds to 235. The
    // range must be judged on the digits as written, before rounding, since 15.0001 would
    // otherwise round to an allowed 1500.
    const struct {
        const char* lines;
        std::int32_t preamp;
        const char* issue; // null for none
    } cases[] = {
        {"replay_gain_preamp 3\n", 300, nullptr},
        {"replay_gain_preamp +3\n", 300, nullptr},
        {"replay_gain_preamp -4,5\n", -450, nullptr},
        {"replay_gain_preamp 3 dB\r\n", 300, nullptr},
        {"replay_gain_preamp 3dB\n", 300, nullptr},
        {"replay_gain_preamp \"-2.25 DB\"\n", -225, nullptr},
        {"replay_gain_preamp -15\n", -1500, nullptr},
        {"replay_gain_preamp +15.000\n", 1500, nullptr},
        {"replay_gain_preamp 0\n", 0, nullptr},
        {"replay_gain_preamp 2.345\n", 235, nullptr},
        {"replay_gain_preamp .5\n", 50, nullptr},
        {"replay_gain_preamp 15.001\n", default_preamp,
         "line 1: replay_gain_preamp \"15.001\" is not decibels from -15 to +15; +6 dB kept"},
        // Past the bound by less than the thousandths the rounding reads.
        {"replay_gain_preamp 15.0001\n", default_preamp,
         "line 1: replay_gain_preamp \"15.0001\" is not decibels from -15 to +15; +6 dB kept"},
        {"replay_gain_preamp -15.00001 dB\n", default_preamp,
         "line 1: replay_gain_preamp \"-15.00001 dB\" is not decibels from -15 to +15; +6 dB "
         "kept"},
        {"replay_gain_preamp 15.0000\n", 1500, nullptr},
        {"replay_gain_preamp -4,5\nreplay_gain_preamp -16\n", -450,
         "line 2: replay_gain_preamp \"-16\" is not decibels from -15 to +15; -4.5 dB kept"},
        {"replay_gain_preamp loud\n", default_preamp,
         "line 1: replay_gain_preamp \"loud\" is not decibels from -15 to +15; +6 dB kept"},
        {"replay_gain_preamp 3 dB louder\n", default_preamp,
         "line 1: replay_gain_preamp \"3 dB louder\" is not decibels from -15 to +15; +6 dB "
         "kept"},
        {"replay_gain_preamp 1e1\n", default_preamp,
         "line 1: replay_gain_preamp \"1e1\" is not decibels from -15 to +15; +6 dB kept"},
        {"replay_gain_preamp\n", default_preamp, "line 1: \"replay_gain_preamp\": no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const Applied a = apply(c.lines);
        EXPECT_EQ(a.settings.replay_gain_preamp, c.preamp);
        EXPECT_EQ(a.issues,
                  c.issue ? std::vector<std::string>{c.issue} : std::vector<std::string>{});
    }
}

TEST(GainValues, DecibelsAreWrittenAsTheFileWouldNameThem) {
    // The sign cannot come from the whole part alone: -5 hundredths has a whole part of 0 and
    // still needs its minus. Trailing zeros go, so -450 is -4.5, and zero has no sign. Values past
    // 999.99 are held there, which bounds the length of the text.
    const struct {
        std::int32_t hundredths;
        const char* text;
    } cases[] = {
        {600, "+6 dB"},    {-450, "-4.5 dB"}, {25, "+0.25 dB"},       {0, "0 dB"},
        {-1500, "-15 dB"}, {-5, "-0.05 dB"},  {200000, "+999.99 dB"}, {-200000, "-999.99 dB"},
    };
    for (const auto& c : cases) {
        char out[decibels_text_room];
        write_decibels(c.hundredths, out);
        EXPECT_STREQ(out, c.text);
    }
    char line[80];
    // A preamp is passed even with levelling off, to show that the text leaves it out.
    describe_volume_levelling(ReplayGainMode::off, 600, line, sizeof line);
    EXPECT_STREQ(line, "Volume levelling: off");
    describe_volume_levelling(ReplayGainMode::track, 600, line, sizeof line);
    EXPECT_STREQ(line, "Volume levelling: track gain, preamp +6 dB");
    describe_volume_levelling(ReplayGainMode::album, -450, line, sizeof line);
    EXPECT_STREQ(line, "Volume levelling: album gain, preamp -4.5 dB");
}
