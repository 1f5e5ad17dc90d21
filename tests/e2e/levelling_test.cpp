// The volume levelling in the game: the volumes the module passes on for the
// MP3 player's stream, from each track's ReplayGain, and what it leaves alone.
#include "tests/e2e/playback.h"
#include "tests/support/id3v2_file.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using e2e::current_index;
using e2e::mp3_file;
using Volumes = std::vector<std::int32_t>;
namespace v2 = id3v2_file;

std::string txxx(const std::string& description, const std::string& value) {
    return v2::frame(3, "TXXX", v2::utf8_text(description + '\0' + value));
}

// An MP3 file whose ID3v2 tag carries the gains given (in dB, as tagging
// programs write them).
std::string gain_file(std::optional<std::string> track, std::optional<std::string> album) {
    std::string frames = v2::frame(3, "TIT2", v2::utf8_text("Song"));
    if (track)
        frames += txxx("REPLAYGAIN_TRACK_GAIN", *track);
    if (album)
        frames += txxx("replaygain_album_gain", *album);
    return v2::tag(3, frames) + mp3_file();
}

// Tracks of known gains: a both, b a track gain only, c an album gain only,
// d none, e one that brings the volume down to nothing.
const std::map<std::string, std::string> gain_files = {
    {"a.mp3", gain_file("-8.00 dB", "-4.00 dB")},
    {"b.mp3", gain_file("-12.00 dB", std::nullopt)},
    {"c.mp3", gain_file(std::nullopt, "-3.00 dB")},
    {"d.mp3", gain_file(std::nullopt, std::nullopt)},
    {"e.mp3", gain_file("-50.00 dB", std::nullopt)},
};

class Levelling : public e2e::Playback {
protected:
    void write_gain_files() {
        for (const auto& [name, bytes] : gain_files)
            dir_.write_file("MP3\\" + name, bytes);
    }
    // The player tunes in at the track of that name.
    void play(const std::string& name) {
        const std::vector<std::string> names = standin::host_list_names();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                current_index() = static_cast<std::uint32_t>(i);
        ASSERT_EQ(names[current_index()], name);
        host::at<std::uint8_t>(host::player_active) = 1;
    }
    // The volumes the game's calls with volume end in, one call each.
    Volumes passes(const Volumes& volumes, std::uint32_t stream = standin::stream_handle_value) {
        standin::clear_stream_volumes();
        for (std::int32_t volume : volumes)
            standin::service_pass(volume, stream);
        return standin::stream_volumes(stream);
    }
    const Volumes playing_retuning_muted = {standin::volume_playing, standin::volume_retuning,
                                            standin::volume_muted};
};

struct ModeCase {
    const char* name;
    const char* settings;
    std::map<std::string, Volumes> volumes; // at 100, 25 and 0, by file
};
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

// Each volume is the game's times 10^((gain + preamp) / 20), the factor held
// at 127/100, rounded and held within 0..127.
const ModeCase mode_cases[] = {
    {"TrackGainWithTheShippedPreamp",
     "replay_gain 1\r\n",
     {{"a.mp3", {79, 20, 0}},
      {"b.mp3", {50, 13, 0}},
      {"c.mp3", {127, 32, 0}},
      {"d.mp3", {127, 32, 0}},
      {"e.mp3", {1, 0, 0}}}},
    {"AlbumGain",
     "replay_gain Album\r\n",
     {{"a.mp3", {126, 31, 0}},
      {"b.mp3", {50, 13, 0}},
      {"c.mp3", {127, 32, 0}},
      {"d.mp3", {127, 32, 0}},
      {"e.mp3", {1, 0, 0}}}},
    {"NoPreamp",
     "replay_gain track\r\nreplay_gain_preamp 0\r\n",
     {{"a.mp3", {40, 10, 0}},
      {"b.mp3", {25, 6, 0}},
      {"c.mp3", {71, 18, 0}},
      {"d.mp3", {100, 25, 0}},
      {"e.mp3", {0, 0, 0}}}},
    {"PreampBelowZero",
     "replay_gain track\r\nreplay_gain_preamp -4,5 dB\r\n",
     {{"a.mp3", {24, 6, 0}},
      {"b.mp3", {15, 4, 0}},
      {"c.mp3", {42, 11, 0}},
      {"d.mp3", {60, 15, 0}},
      {"e.mp3", {0, 0, 0}}}},
    {"Off",
     "replay_gain off\r\nreplay_gain_preamp 10\r\n",
     {{"a.mp3", {100, 25, 0}},
      {"b.mp3", {100, 25, 0}},
      {"c.mp3", {100, 25, 0}},
      {"d.mp3", {100, 25, 0}},
      {"e.mp3", {100, 25, 0}}}},
};

class LevellingModes : public Levelling, public testing::WithParamInterface<ModeCase> {};

TEST_P(LevellingModes, EachTrackPlaysAtItsGainAndThePreamp) {
    const ModeCase& c = GetParam();
    write_gain_files();
    load(c.settings);
    build_list();
    for (const auto& [name, volumes] : c.volumes) {
        play(name);
        EXPECT_EQ(passes(playing_retuning_muted), volumes) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LevellingModes, testing::ValuesIn(mode_cases),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return info.param.name;
                         });

TEST_F(Levelling, OtherStreamsThePlayerAwayAndAnIndexPastTheListPassUnchanged) {
    write_gain_files();
    load("replay_gain track\r\n");
    build_list();
    play("a.mp3");
    EXPECT_EQ(passes({100, 25, 127, 0}, 0x0BADCAFE), (Volumes{100, 25, 127, 0}));
    EXPECT_EQ(passes({100}), Volumes{79});

    standin::tune_away();
    EXPECT_EQ(passes(playing_retuning_muted), (Volumes{100, 25, 0}));

    host::at<std::uint8_t>(host::player_active) = 1;
    current_index() = static_cast<std::uint32_t>(gain_files.size());
    EXPECT_EQ(passes(playing_retuning_muted), (Volumes{100, 25, 0}));
    current_index() = 0xFFFFFFFF;
    EXPECT_EQ(passes({100}), Volumes{100});
}

TEST_F(Levelling, TheFirstCallAfterAnAdvanceOrATuneInHasTheNewTracksGain) {
    write_gain_files();
    load("replay_gain track\r\nreplay_gain_preamp 0\r\n");
    build_list();
    const std::vector<std::string> names = standin::host_list_names();
    ASSERT_EQ(names, (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"}));
    play("a.mp3");
    EXPECT_EQ(passes({100, 100}), (Volumes{40, 40}));

    advance();
    ASSERT_EQ(current_index(), 1u);
    EXPECT_EQ(passes({100}), Volumes{25});

    // Away, the virtual stream runs on into c.mp3; back on the station, the
    // game takes that track without passing the advance site.
    standin::tune_away();
    standin::set_virtual_position(standin::host_records()[2]->stream_start_ms + 10);
    standin::tune_in();
    ASSERT_EQ(current_index(), 2u);
    EXPECT_EQ(passes({100}), Volumes{71});
}

// The module's opens of files, by name.
std::map<std::string, int> opens;
using Fopen = FILE*(__cdecl*)(const char*, const char*);
Fopen real_fopen = nullptr;
FILE* __cdecl counting_fopen(const char* path, const char* mode) {
    const char* name = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    if (name == nullptr || (backslash != nullptr && backslash > name))
        name = backslash;
    ++opens[name != nullptr ? name + 1 : path];
    return real_fopen(path, mode);
}

TEST_F(Levelling, EachFileIsReadOnceATrackHoweverOftenTheGameSetsTheVolume) {
    write_gain_files();
    load("replay_gain track\r\n");
    HMODULE module = GetModuleHandleA("tunebridge.asi");
    ASSERT_NE(module, nullptr);
    real_fopen = reinterpret_cast<Fopen>(standin::redirect_import(
        module, "msvcrt.dll", "fopen", reinterpret_cast<void*>(&counting_fopen)));
    ASSERT_NE(real_fopen, nullptr);

    // The list build reads the tags alone: one open a file.
    build_list();
    const std::map<std::string, int> once = {
        {"a.mp3", 1}, {"b.mp3", 1}, {"c.mp3", 1}, {"d.mp3", 1}, {"e.mp3", 1}};
    EXPECT_EQ(opens, once);

    opens.clear();
    play("b.mp3");
    for (int i = 0; i < 200; ++i)
        standin::service_pass(i % 2 == 0 ? standin::volume_playing : standin::volume_retuning);
    play("a.mp3");
    passes({100, 25, 100});
    // Back to a track read before: its level was kept.
    play("b.mp3");
    EXPECT_EQ(passes({100, 25}), (Volumes{50, 13}));
    EXPECT_EQ(opens, (std::map<std::string, int>{{"a.mp3", 1}, {"b.mp3", 1}}));

    // A new list is read anew, when its tracks play: a file tagged since
    // plays at its new gain.
    dir_.write_file("MP3\\b.mp3", gain_file("-3.00 dB", std::nullopt));
    build_list();
    opens.clear();
    play("b.mp3");
    EXPECT_EQ(passes({100, 100, 100}), (Volumes{127, 127, 127}));
    EXPECT_EQ(opens, (std::map<std::string, int>{{"b.mp3", 1}}));
    standin::redirect_import(module, "msvcrt.dll", "fopen", reinterpret_cast<void*>(real_fopen));
}

class LevellingOff : public Levelling, public testing::WithParamInterface<const char*> {};

TEST_P(LevellingOff, TheImportSlotIsNotEvenTaken) {
    write_gain_files();
    const std::uintptr_t* slot = standin::stream_volume_slot();
    const DWORD protection = standin::protection_at(reinterpret_cast<std::uintptr_t>(slot));
    load(GetParam());
    EXPECT_EQ(*slot, standin::mss32_set_stream_volume());
    EXPECT_EQ(standin::protection_at(reinterpret_cast<std::uintptr_t>(slot)), protection);
    build_list();
    play("a.mp3");
    EXPECT_EQ(passes(playing_retuning_muted), (Volumes{100, 25, 0}));
}

// No settings file at all, and levelling switched off with a preamp set.
INSTANTIATE_TEST_SUITE_P(Settings, LevellingOff,
                         testing::Values("", "replay_gain off\r\nreplay_gain_preamp 12\r\n"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? "NoSettingsFile" : "SwitchedOff";
                         });

TEST_F(Levelling, AnotherPluginsHookInTheSlotKeepsRunningOnceACall) {
    standin::install_other_plugin_volume_hook();
    write_gain_files();
    load("replay_gain track\r\n");
    const standin::Span module = standin::module_image(GetModuleHandleA("tunebridge.asi"));
    const std::uintptr_t taken = *standin::stream_volume_slot();
    EXPECT_GE(taken, module.address);
    EXPECT_LT(taken, module.address + module.length);
    build_list();
    play("b.mp3");
    EXPECT_EQ(passes({100, 25, 0}), (Volumes{50, 13, 0}));
    EXPECT_EQ(standin::other_plugin_volume_calls(), 3);
}

TEST_F(Levelling, TheTitleShowsTheGainAppliedAtTheNormalVolume) {
    write_gain_files();
    load("replay_gain track\r\ntitle_format \"%file%[ (%gain%)]\"\r\ntidy_titles 1\r\n"
         "unicode_titles 1\r\n");
    build_list();
    play("a.mp3");
    frame();
    const std::map<std::string, std::wstring> titles = {
        {"a.mp3", L"a (-2.0 dB)"}, {"b.mp3", L"b (-6.0 dB)"},  {"c.mp3", L"c (+2.1 dB)"},
        {"d.mp3", L"d"},           {"e.mp3", L"e (-44.0 dB)"},
    };
    expect_titles_by_name_through_the_wrap(titles);
}

TEST_F(Levelling, OffTheTitleShowsNoGain) {
    write_gain_files();
    load("title_format \"%file%[ (%gain%)]\"\r\ntidy_titles 1\r\n");
    build_list();
    play("a.mp3");
    advance();
    EXPECT_EQ(e2e::shown_title(), L"b");
}

} // namespace
