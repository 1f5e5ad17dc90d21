// What the player reads on screen: titles drawn by the game's own font, the
// title that follows the track the game tunes in to, and shortcut tracks.
#include "tests/e2e/playback.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using e2e::countdown;
using e2e::current_index;
using e2e::mp3_file;
using e2e::tag_block;

const char banner[] = "Trevask's Mp3 Player";

std::u16string units_of(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

// The title buffer as the game's renderer draws it.
std::string drawn() {
    const standin::DrawnTitle title = standin::drawn_title();
    EXPECT_FALSE(title.read_past_end) << title.text;
    return title.text;
}

class Screen : public e2e::Playback {
protected:
    // Plain tracks named by their titles: "<name>.mp3" tagged "Artist <name>"
    // and "Title <name>".
    void add_tracks(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            dir_.write_file("MP3\\" + name + ".mp3", mp3_file(tag_block("Title " + name, "Artist " + name)));
    }
    static std::string title_of(const std::string& name) { return "Artist " + name + " - Title " + name; }

    // The name of the track at index in the host's list, without ".mp3".
    static std::string name_at(std::uint32_t index) {
        const std::string name = standin::host_list_names().at(index);
        return name.substr(0, name.size() - 4);
    }

    // Moves the virtual stream into the track at index and tunes in there.
    void tune_in_at(std::uint32_t index) {
        const host::TrackRecord* record = standin::host_records().at(index);
        standin::set_virtual_position(record->stream_start_ms + record->length_ms / 2);
        const std::optional<standin::StreamPoint> point = standin::tune_in();
        ASSERT_TRUE(point.has_value());
        ASSERT_EQ(point->index, index);
    }

    // Frames until the screen shows something else than text, at most limit.
    int frames_showing(const std::string& text, int limit) {
        int frames = 0;
        while (frames < limit) {
            const std::optional<standin::DrawnTitle> title = standin::frame();
            if (!title || title->text != text)
                break;
            ++frames;
        }
        return frames;
    }
};

TEST_F(Screen, FirstTuneInShowsTheBannerForOneShowingThenTheTrack) {
    add_tracks({"a", "b", "c"});
    load();
    build_list();
    EXPECT_EQ(drawn(), banner);
    tune_in_at(1);
    EXPECT_EQ(frames_showing(banner, 100), 60);
    // The frame after the banner's showing draws the track that plays.
    EXPECT_EQ(drawn(), title_of(name_at(1)));
    EXPECT_EQ(countdown(), 59) << "a new showing, one frame drawn";
    EXPECT_EQ(current_index(), 1u);
}

TEST_F(Screen, WithoutTheBannerTheFirstTuneInShowsTheTrack) {
    add_tracks({"a", "b", "c"});
    const std::u16string before = units_of(e2e::shown_title());
    load("show_banner 0\r\n");
    build_list();
    EXPECT_EQ(units_of(e2e::shown_title()), before) << "no banner in the title buffer";
    tune_in_at(1);
    EXPECT_EQ(frames_showing(title_of(name_at(1)), 100), 60);
}

TEST_F(Screen, TheBannersShowingIsCountedWithShowAlwaysToo) {
    add_tracks({"a", "b"});
    load("show_always 1\r\n");
    build_list();
    tune_in_at(0);
    for (int frame = 0; frame < 60; ++frame) {
        standin::frame();
        ASSERT_EQ(drawn(), banner) << "frame " << frame;
    }
    standin::frame();
    EXPECT_EQ(drawn(), title_of(name_at(0)));
}

TEST_F(Screen, LaterTuneInShowsTheTrackThatPlaysNow) {
    add_tracks({"a", "b", "c", "d"});
    load();
    build_list();
    tune_in_at(0);
    frames_showing(banner, 100);
    ASSERT_EQ(drawn(), title_of(name_at(0)));

    // A while on another station: the game's stream plays on without the player.
    standin::tune_away();
    for (int frame = 0; frame < 100; ++frame)
        standin::frame();
    EXPECT_EQ(standin::screen_title(), "");
    tune_in_at(2);
    const std::optional<standin::DrawnTitle> first = standin::frame();
    ASSERT_TRUE(first.has_value()) << "the new title starts a showing at once";
    EXPECT_EQ(first->text, title_of(name_at(2)));
    EXPECT_EQ(current_index(), 2u) << "the game's index stays";

    // Back on the same track later: the title is already right.
    standin::tune_away();
    countdown() = 0;
    tune_in_at(2);
    EXPECT_FALSE(standin::frame().has_value()) << "nothing new to show";
}

TEST_F(Screen, AfterARebuildTheTrackAtTheIndexIsNew) {
    add_tracks({"b", "d"});
    load();
    build_list();
    tune_in_at(1);
    frames_showing(banner, 100);
    ASSERT_EQ(drawn(), title_of("d"));

    // The list is built again with a track in front: index 1 is another track.
    add_tracks({"a", "c"});
    build_list();
    ASSERT_NE(name_at(1), "d") << "the folder order puts another track at index 1";
    standin::frame();
    EXPECT_EQ(drawn(), title_of(name_at(1)));
    EXPECT_EQ(current_index(), 1u);
}

TEST_F(Screen, FollowingATuneInLeavesShuffleAsItWas) {
    add_tracks({"a", "b", "c", "d", "e", "f", "g"});
    load("shuffle 1\r\n");
    build_list();
    tune_in_at(3);
    frames_showing(banner, 100);
    EXPECT_EQ(drawn(), title_of(name_at(3)));
    EXPECT_EQ(current_index(), 3u);
    // The generator was not drawn from: its first value, 41, picks the track.
    advance();
    EXPECT_EQ(current_index(), 41u % 7);
    EXPECT_EQ(drawn(), title_of(name_at(41 % 7)));
}

// A frame that has nothing new to show calls nothing but the key queries and
// one to learn that the game is in front, and an inactive one calls nothing
// at all.
int system_calls = 0;
BOOL WINAPI counted_virtual_protect(LPVOID, SIZE_T, DWORD, PDWORD) {
    ++system_calls;
    return FALSE;
}
int WINAPI counted_multi_byte_to_wide_char(UINT, DWORD, LPCCH, int, LPWSTR, int) {
    ++system_calls;
    return 0;
}
int key_queries = 0;
SHORT WINAPI counted_get_async_key_state(int) {
    ++key_queries;
    return 0;
}
int window_queries = 0;
HWND WINAPI counted_get_foreground_window() {
    ++window_queries;
    return GetForegroundWindow();
}
DWORD WINAPI counted_get_window_thread_process_id(HWND window, LPDWORD process) {
    ++window_queries;
    return GetWindowThreadProcessId(window, process);
}

// Where the game's window cannot be had, so that the keys are queried (see
// window_keys_test.cpp for the keys from the window).
TEST_F(Screen, AFrameWithNothingNewCallsOnlyTheKeyQueries) {
    host::at<HWND>(host::game_window) = nullptr;
    add_tracks({"a", "b"});
    load();
    build_list();
    tune_in_at(0);
    frames_showing(banner, 100);
    ASSERT_EQ(drawn(), title_of(name_at(0)));

    HMODULE module = GetModuleHandleA("tunebridge.asi");
    ASSERT_NE(module, nullptr);
    void* protect = standin::redirect_import(module, "KERNEL32.dll", "VirtualProtect",
                                             reinterpret_cast<void*>(&counted_virtual_protect));
    void* convert = standin::redirect_import(module, "KERNEL32.dll", "MultiByteToWideChar",
                                             reinterpret_cast<void*>(&counted_multi_byte_to_wide_char));
    void* keys = standin::redirect_import(module, "USER32.dll", "GetAsyncKeyState",
                                          reinterpret_cast<void*>(&counted_get_async_key_state));
    void* front = standin::redirect_import(module, "USER32.dll", "GetForegroundWindow",
                                           reinterpret_cast<void*>(&counted_get_foreground_window));
    void* owner = standin::redirect_import(module, "USER32.dll", "GetWindowThreadProcessId",
                                           reinterpret_cast<void*>(&counted_get_window_thread_process_id));
    for (int frame = 0; frame < 10; ++frame)
        standin::frame();
    EXPECT_EQ(system_calls, 0);
    EXPECT_EQ(key_queries, 30) << "F5, F4 and F3 a frame";
    EXPECT_EQ(window_queries, 10) << "the window found to be the game's is kept";

    standin::tune_away();
    key_queries = 0;
    window_queries = 0;
    for (int frame = 0; frame < 10; ++frame)
        standin::frame();
    EXPECT_EQ(system_calls, 0);
    EXPECT_EQ(key_queries, 0);
    EXPECT_EQ(window_queries, 0);

    standin::redirect_import(module, "USER32.dll", "GetForegroundWindow", front);
    standin::redirect_import(module, "USER32.dll", "GetWindowThreadProcessId", owner);

    standin::redirect_import(module, "KERNEL32.dll", "VirtualProtect", protect);
    standin::redirect_import(module, "KERNEL32.dll", "MultiByteToWideChar", convert);
    standin::redirect_import(module, "USER32.dll", "GetAsyncKeyState", keys);
}

// Tags in code page 1252, drawn in the game's font.
struct DrawnCase {
    const char* what;
    std::string artist, title;
    std::string drawn; // UTF-8
};

TEST_F(Screen, TitlesAreDrawnInTheGamesFont) {
    const DrawnCase cases[] = {
        {"accented letters", "Zo\xEB" " Adler", "Caf\xE9 Noir", "Zoë Adler - Café Noir"},
        {"letter without a glyph", "", "\xC5ngstr\xF6m", " - Angström"},
        {"curly apostrophe", "Band", "Don\x92t Stop", "Band - Don't Stop"},
        {"markup sign", "Wave ~ Sound", "~", "Wave - Sound - -"},
        {"underscore", "01_intro", "x", "01 intro - x"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        dir_.write_file("MP3\\" + std::to_string(i) + ".mp3", mp3_file(tag_block(cases[i].title, cases[i].artist)));
    load();
    build_list();
    const std::vector<std::string> names = standin::host_list_names();
    for (std::size_t step = 0; step < names.size(); ++step) {
        advance();
        const std::size_t file = std::stoul(names[current_index()]);
        SCOPED_TRACE(cases[file].what);
        EXPECT_EQ(drawn(), cases[file].drawn);
    }
}

TEST_F(Screen, UnicodeTitlesWriteTheTextAsItIs) {
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block("Caf\xE9 ~ Noir", "Zo\xEB")));
    load("unicode_titles 1\r\n");
    build_list();
    advance();
    advance();
    EXPECT_EQ(units_of(e2e::shown_title()), u"Zoë - Café - Noir");
}

TEST_F(Screen, ShortcutTracksShowTheirTargets) {
    dir_.write_file("Music\\tagged.mp3", mp3_file(tag_block("Target Song", "Target Band")));
    dir_.write_file("Music\\plain_take.mp3", mp3_file());
    dir_.add_shortcut("Tagged.mp3.lnk", "Music\\tagged.mp3");
    dir_.add_shortcut("Plain.mp3.lnk", "Music\\plain_take.mp3");
    load();
    build_list();
    const std::map<std::string, std::string> expected = {
        {"Tagged.mp3.lnk", "Target Band - Target Song"},
        {"Plain.mp3.lnk", "plain take.mp3"},
    };
    const std::vector<std::string> names = standin::host_list_names();
    ASSERT_EQ(names.size(), 2u);
    for (std::size_t step = 0; step < names.size(); ++step) {
        advance();
        SCOPED_TRACE(names[current_index()]);
        EXPECT_EQ(drawn(), expected.at(names[current_index()]));
    }
}

// The host's list building returns at once, so the list-build site builds
// the catalogue over the list a test set.
void build_catalogue_over_the_host_list() {
    DWORD previous;
    auto* routine = reinterpret_cast<std::uint8_t*>(host::list_building_routine);
    VirtualProtect(routine, 1, PAGE_EXECUTE_READWRITE, &previous);
    const std::uint8_t first = *routine;
    *routine = 0xC3; // ret
    standin::call_site(host::list_build_call_site);
    *routine = first;
    VirtualProtect(routine, 1, previous, &previous);
}

// A file at a path longer than the system's paths, in a deep folder that
// wide calls reach.
void write_deep_file(const std::string& path, const std::string& bytes) {
    std::wstring wide(path.begin(), path.end());
    for (std::size_t slash = wide.find(L'\\', 3); slash != std::wstring::npos;
         slash = wide.find(L'\\', slash + 1))
        CreateDirectoryW(wide.substr(0, slash).c_str(), nullptr);
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

TEST_F(Screen, AShortcutTargetTooLongToOpenIsUntagged) {
    // A target longer than any path the game opens is untagged, and shows
    // its file name, though the file is there and the C runtime would open
    // it; a long one that fits is read.
    const std::string deep =
        dir_.path() + "\\" + std::string(150, 'f') + "\\" + std::string(120, 'g') + "\\";
    const std::string long_target = deep + "long target name.mp3";
    ASSERT_GT(long_target.size(), 259u);
    write_deep_file(long_target, mp3_file(tag_block("Deep Song", "Deep Band")));
    std::FILE* reachable = std::fopen(long_target.c_str(), "rb");
    ASSERT_NE(reachable, nullptr) << "the C runtime reaches the deep file";
    std::fclose(reachable);

    const std::string folder = dir_.path() + "\\" + std::string(150, 'f') + "\\";
    dir_.write_file(std::string(150, 'f') + "\\long target name.mp3", mp3_file(tag_block("Song", "Band")));
    const std::string short_target = folder + "long target name.mp3";
    ASSERT_GT(short_target.size(), 200u);
    ASSERT_LE(short_target.size(), 259u);
    load();
    standin::set_host_tracks({{"Long.mp3.lnk", long_target}, {"Short.mp3.lnk", short_target}});
    build_catalogue_over_the_host_list();
    advance();
    EXPECT_EQ(drawn(), "Band - Song");
    advance();
    EXPECT_EQ(drawn(), "long target name.mp3") << "its file name";
}

// Each locale's code page, with its own letters spelled out by the font.
using CodePageScreen = Screen;
TEST_F(CodePageScreen, TitlesInTheGamesFont) {
    std::wstring text;
    std::string expected;
    switch (GetACP()) {
    case 1251:
        text = L"Кино - Группа крови";
        expected = "Kino - Gruppa krovi";
        break;
    case 1253:
        text = L"Αθήνα";
        expected = "Athina";
        break;
    default:
        text = L"Zoë - Café";
        expected = "Zoë - Café";
        break;
    }
    char bytes[64] = {};
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, bytes, sizeof bytes, nullptr, nullptr);
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block(bytes, "")));
    load("tidy_titles 1\r\n");
    build_list();
    advance();
    advance();
    EXPECT_EQ(drawn(), expected) << "code page " << GetACP();
}

} // namespace
