// The volume keys: the station's volume offset in the volumes the module
// passes on for the MP3 player's stream, with levelling and without, the
// notice each press shows, and what the offset leaves alone.
#include "tests/e2e/playback.h"
#include "tests/support/id3v2_file.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Volumes = std::vector<std::int32_t>;
namespace v2 = id3v2_file;

const char volume_keys[] = "key_volume_up F8\r\nkey_volume_down F7\r\n";

class VolumeKeys : public e2e::Playback {
protected:
    // The volumes the game's calls at 100, 25 and 0 end in.
    Volumes passes(std::uint32_t stream = standin::stream_handle_value) {
        standin::clear_stream_volumes();
        for (std::int32_t volume :
             {standin::volume_playing, standin::volume_retuning, standin::volume_muted})
            standin::service_pass(volume, stream);
        return standin::stream_volumes(stream);
    }
    // A press of key: what the frame that sees it draws.
    std::string press(WORD key) {
        standin::press_key(key);
        const std::optional<standin::DrawnTitle> drawn = standin::frame();
        return drawn ? drawn->text : "(nothing)";
    }
    void presses(WORD key, int count) {
        for (int i = 0; i < count; ++i)
            press(key);
    }
};

// From 0 dB, press by press: the notice and the volumes at 100, 25 and 0,
// without levelling (the offset alone) and with it (the track's gain, the
// preamp and the offset, held at 127/100).
struct Step {
    WORD key;
    int times;
    const char* notice; // of the last press
    Volumes volumes;
};
struct StepCase {
    const char* name;
    const char* settings;
    Volumes at_start;
    std::vector<Step> steps;
};
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

const StepCase step_cases[] = {
    {"WithoutLevelling",
     "",
     {100, 25, 0},
     {
         {VK_F7, 1, "Volume -2 dB", {79, 20, 0}},
         {VK_F7, 1, "Volume -4 dB", {63, 16, 0}},
         {VK_F7, 13, "Volume -30 dB", {3, 1, 0}},
         {VK_F7, 1, "Volume off", {0, 0, 0}},
         {VK_F7, 1, "Volume off", {0, 0, 0}},
         {VK_F8, 1, "Volume -30 dB", {3, 1, 0}},
         {VK_F8, 15, "Volume 0 dB", {100, 25, 0}},
         {VK_F8, 1, "Volume +2 dB (the most)", {126, 31, 0}},
         {VK_F8, 1, "Volume +2 dB (the most)", {126, 31, 0}},
     }},
    // a.mp3: a track gain of -8 dB, and the shipped preamp of +6 dB.
    {"WithLevelling",
     "replay_gain track\r\nreplay_gain_preamp 6\r\n",
     {79, 20, 0},
     {
         {VK_F8, 1, "Volume +2 dB (the most)", {100, 25, 0}},
         {VK_F7, 4, "Volume -6 dB", {40, 10, 0}},
         {VK_F7, 13, "Volume off", {0, 0, 0}},
     }},
};

class VolumeSteps : public VolumeKeys, public testing::WithParamInterface<StepCase> {};

TEST_P(VolumeSteps, EachPressIsOneStepAndShowsIt) {
    const StepCase& c = GetParam();
    dir_.write_file("MP3\\a.mp3",
                    v2::tag(3, v2::frame(3, "TXXX",
                                         v2::utf8_text(std::string("REPLAYGAIN_TRACK_GAIN") + '\0' +
                                                       "-8.00 dB"))) +
                        e2e::mp3_file());
    load(volume_keys + std::string(c.settings));
    build_list();
    host::at<std::uint8_t>(host::player_active) = 1;
    standin::frame();
    EXPECT_EQ(passes(), c.at_start);
    for (const Step& step : c.steps) {
        SCOPED_TRACE(step.notice);
        presses(step.key, step.times - 1);
        EXPECT_EQ(press(step.key), step.notice);
        EXPECT_EQ(passes(), step.volumes);
    }
}

INSTANTIATE_TEST_SUITE_P(Levelling, VolumeSteps, testing::ValuesIn(step_cases),
                         [](const testing::TestParamInfo<StepCase>& info) {
                             return info.param.name;
                         });

TEST_F(VolumeKeys, OtherStreamsAndThePlayerAwayAreLeftAlone) {
    start_playing(volume_keys, 3);
    presses(VK_F7, 3);
    ASSERT_EQ(passes(), (Volumes{50, 13, 0}));
    EXPECT_EQ(passes(0x0BADCAFE), (Volumes{100, 25, 0}));
    standin::tune_away();
    EXPECT_EQ(passes(), (Volumes{100, 25, 0}));
    // Back on the station, the offset is as it was.
    host::at<std::uint8_t>(host::player_active) = 1;
    EXPECT_EQ(passes(), (Volumes{50, 13, 0}));
}

TEST_F(VolumeKeys, AKeyHeldDownIsOneStep) {
    start_playing(volume_keys, 3);
    // The keyboard repeats a held key: downs before the one up.
    for (int i = 0; i < 5; ++i)
        standin::send_key(VK_F7, true);
    for (int i = 0; i < 4; ++i)
        frame();
    standin::send_key(VK_F7, false);
    frame();
    frame();
    EXPECT_EQ(passes(), (Volumes{79, 20, 0}));
}

// No volume key and levelling off: the game's call keeps its slot (see
// levelling_test.cpp); a volume key alone takes it, at start-up or when a
// reload binds one.
TEST_F(VolumeKeys, AVolumeKeyAloneTakesTheSlot) {
    start_playing("key_volume_down F7\r\n", 3);
    EXPECT_NE(*standin::stream_volume_slot(), standin::mss32_set_stream_volume());
    press(VK_F7);
    EXPECT_EQ(passes(), (Volumes{79, 20, 0}));
}

TEST_F(VolumeKeys, AReloadThatBindsAVolumeKeyTakesTheSlot) {
    start_playing("key_reload F12\r\n", 3);
    ASSERT_EQ(*standin::stream_volume_slot(), standin::mss32_set_stream_volume());
    dir_.write_file("tunebridge.cfg", "key_reload F12\r\nkey_volume_up F8\r\n");
    press(VK_F12);
    EXPECT_NE(*standin::stream_volume_slot(), standin::mss32_set_stream_volume());
    EXPECT_EQ(passes(), (Volumes{100, 25, 0}));
    // The reload's notice ends at the next press's own.
    EXPECT_EQ(press(VK_F8), "Volume +2 dB (the most)");
    EXPECT_EQ(passes(), (Volumes{126, 31, 0}));
}

} // namespace
