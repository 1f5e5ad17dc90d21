// The rescan key: the MP3 list built again while the game runs, with the
// game's own routines for freeing and building it.
#include "tests/e2e/playback.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using e2e::current_index;
using e2e::mp3_file;
using e2e::tag_block;
using e2e::track_count;
using Names = std::vector<std::string>;

const char rescanning[] = "Rescanning the library...";

std::uint32_t station_length() {
    return host::at<std::uint32_t>(host::mp3_station_length);
}
std::uint32_t stream_handle() {
    return host::at<std::uint32_t>(host::stream_handle);
}

class Rescan : public e2e::Playback {
protected:
    void add_track(const std::string& name, const std::string& artist) const {
        dir_.write_file("MP3\\" + name, mp3_file(tag_block("Song", artist)));
    }
    void remove_track(const std::string& name) const {
        ASSERT_TRUE(DeleteFileA(("MP3\\" + name).c_str())) << name;
    }
    // The key pressed: what the frame that sees it draws.
    static std::string press() {
        standin::press_key(VK_F11);
        const std::optional<standin::DrawnTitle> drawn = standin::frame();
        return drawn ? drawn->text : "(nothing)";
    }
    static std::string next_frame() {
        const std::optional<standin::DrawnTitle> drawn = standin::frame();
        return drawn ? drawn->text : "(nothing)";
    }
    // The list as the game's start-up leaves it: each track's start the sum
    // of the lengths before it, the station's length their whole.
    static void expect_summed() {
        std::uint32_t total = 0;
        for (const host::TrackRecord* record : standin::host_records()) {
            EXPECT_EQ(record->stream_start_ms, total) << record->name;
            total += record->length_ms;
        }
        if (total != 0) {
            EXPECT_EQ(station_length(), total);
        }
    }
    // Every record of the list, and nothing else, in the game's heap.
    static void expect_game_heap_holds_the_list() {
        EXPECT_EQ(standin::game_heap_use().blocks, static_cast<long long>(track_count()));
        for (const host::TrackRecord* record : standin::host_records())
            EXPECT_TRUE(standin::in_game_heap(record)) << record->name;
    }
    static std::uint32_t index_of(const std::string& name) {
        const Names names = standin::host_list_names();
        return static_cast<std::uint32_t>(std::find(names.begin(), names.end(), name) -
                                          names.begin());
    }
};

// On the station: the notice in the frame that sees the key, the list built
// in the next, the playing track kept, the counts by path.
TEST_F(Rescan, OnTheStationTheNoticeComesFirstAndThePlayingTrackStays) {
    start_playing("key_rescan F11\r\nlog 1\r\n", 5);
    current_index() = index_of("3.mp3");
    standin::frame();
    const int builds = standin::list_building_log().runs;
    const int frees = standin::list_free_runs();
    remove_track("1.mp3");
    add_track("10.mp3", "Ten");
    add_track("02.mp3", "Two");

    EXPECT_EQ(press(), rescanning);
    EXPECT_EQ(standin::list_building_log().runs, builds) << "the list is built in the next frame";
    EXPECT_EQ(standin::list_free_runs(), frees);

    EXPECT_EQ(next_frame(), "Library: 6 tracks (+2, -1)");
    EXPECT_EQ(standin::list_building_log().runs, builds + 1);
    EXPECT_EQ(standin::list_free_runs(), frees + 1);
    EXPECT_EQ(track_count(), 6u);
    EXPECT_EQ(standin::host_list_names().size(), 6u) << "the old list was freed, not appended to";
    EXPECT_EQ(stream_handle(), standin::stream_handle_value);
    EXPECT_EQ(current_index(), index_of("3.mp3"));
    expect_summed();
    expect_game_heap_holds_the_list();

    // The notice's showing over, the playing track's title in the new list.
    for (int i = 0; i < 59; ++i)
        standin::frame();
    EXPECT_EQ(next_frame(), "3 - Track");
    const Names log = log_lines();
    const auto section = std::find(log.begin(), log.end(), "Rescanning the library:");
    ASSERT_NE(section, log.end());
    EXPECT_EQ(log.back(), "Library: 6 tracks (+2, -1)");
    EXPECT_TRUE(std::any_of(section, log.end(), [](const std::string& line) {
        return line.rfind("MP3 list: 6 tracks", 0) == 0;
    })) << "the list build's own lines in the rescan's section";
}

// A press while the rescan waits for its frame does nothing; one after it
// is done rescans again.
TEST_F(Rescan, ASecondPressBeforeTheRescanIsDoneDoesNothing) {
    start_playing("key_rescan F11\r\n", 3);
    const int builds = standin::list_building_log().runs;
    EXPECT_EQ(press(), rescanning);
    EXPECT_EQ(press(), "Library: 3 tracks (+0, -0)");
    EXPECT_EQ(standin::list_building_log().runs, builds + 1);
    for (int i = 0; i < 5; ++i)
        standin::frame();
    EXPECT_EQ(standin::list_building_log().runs, builds + 1);
    EXPECT_EQ(press(), rescanning);
    next_frame();
    EXPECT_EQ(standin::list_building_log().runs, builds + 2);
}

// Away from the station, where no title shows, the list is built in the
// frame that sees the key; the notice waits for the station.
TEST_F(Rescan, AwayFromTheStationTheListIsBuiltAtOnce) {
    prepare("key_rescan F11\r\n", 4);
    standin::frame();
    const int builds = standin::list_building_log().runs;
    add_track("9.mp3", "Nine");

    EXPECT_EQ(press(), "(nothing)");
    EXPECT_EQ(standin::list_building_log().runs, builds + 1);
    EXPECT_EQ(track_count(), 5u);
    EXPECT_EQ(stream_handle(), standin::stream_handle_value);
    expect_summed();

    standin::set_virtual_position(0);
    ASSERT_TRUE(standin::tune_in());
    standin::frame();
    EXPECT_EQ(next_frame(), "Library: 5 tracks (+1, -0)");
}

// From no track the station appears; to none it goes, and the station's
// length keeps the last whole, since a tune-in divides by it.
TEST_F(Rescan, FromNoTrackAndToNone) {
    load("key_rescan F11\r\n");
    build_list();
    standin::frame();
    ASSERT_EQ(track_count(), 0u);
    const std::uint32_t no_length = station_length();
    add_track("a.mp3", "A");
    add_track("b.mp3", "B");

    press();
    EXPECT_EQ(track_count(), 2u);
    expect_summed();
    EXPECT_NE(station_length(), no_length);
    standin::set_virtual_position(0);
    ASSERT_TRUE(standin::tune_in()) << "the station is there";
    standin::frame();
    EXPECT_EQ(next_frame(), "Library: 2 tracks (+2, -0)");
    for (int i = 0; i < 60; ++i)
        standin::frame();
    current_index() = 1;
    standin::frame();

    const std::uint32_t length = station_length();
    remove_track("a.mp3");
    remove_track("b.mp3");
    EXPECT_EQ(press(), rescanning);
    EXPECT_EQ(next_frame(), "Library: 0 tracks (+0, -2)");
    EXPECT_EQ(track_count(), 0u);
    EXPECT_EQ(current_index(), 0u);
    EXPECT_EQ(station_length(), length);
    EXPECT_EQ(stream_handle(), standin::stream_handle_value);
    for (int i = 0; i < 70; ++i)
        standin::frame();
    advance();
    standin::frame();
    EXPECT_EQ(standin::game_heap_use().blocks, 0);
}

// The playing track gone: the index stays within the new list.
TEST_F(Rescan, APlayingTrackThatIsGoneLeavesTheIndexInTheList) {
    start_playing("key_rescan F11\r\n", 4);
    current_index() = index_of("3.mp3");
    standin::frame();
    remove_track("3.mp3");
    remove_track("2.mp3");
    press();
    EXPECT_EQ(next_frame(), "Library: 2 tracks (+0, -2)");
    EXPECT_LT(current_index(), 2u);
}

// Away from the station the rescan key is the only one looked at: another
// key pressed there does nothing, then or back on the station.
TEST_F(Rescan, AwayOnlyTheRescanKeyActs) {
    prepare("key_rescan F11\r\n", 3);
    standin::frame();
    standin::press_key(VK_F5);
    frame();
    EXPECT_EQ(skips(), 0u);
    standin::press_key(VK_F5);
    host::at<std::uint8_t>(host::player_active) = 1;
    frame();
    EXPECT_EQ(skips(), 0u) << "a press made away does not act on the station";
    standin::press_key(VK_F5);
    frame();
    EXPECT_EQ(skips(), 1u);
}

// Ctrl held while key is pressed and the frame sees it; then the frame
// that does the rescan.
void press_with_ctrl(WORD key) {
    standin::send_key(VK_CONTROL, true);
    standin::press_key(key);
    standin::frame();
    standin::send_key(VK_CONTROL, false);
    standin::frame();
}

// The reload gives the rescan key its new value at once; left out, none.
TEST_F(Rescan, AReloadRebindsTheKey) {
    start_playing("key_reload F12\r\nkey_rescan F11\r\n", 3);
    const int builds = standin::list_building_log().runs;
    dir_.write_file("tunebridge.cfg", "key_reload F12\r\nkey_rescan Ctrl+F10\r\n");
    standin::press_key(VK_F12);
    frame();
    press();
    standin::press_key(VK_F10);
    frame();
    frame();
    EXPECT_EQ(standin::list_building_log().runs, builds);
    press_with_ctrl(VK_F10);
    EXPECT_EQ(standin::list_building_log().runs, builds + 1);

    dir_.write_file("tunebridge.cfg", "key_reload F12\r\n");
    standin::press_key(VK_F12);
    frame();
    press_with_ctrl(VK_F10);
    EXPECT_EQ(standin::list_building_log().runs, builds + 1);
}

// --- Memory ------------------------------------------------------------------

struct ModuleHeap {
    long long allocations = 0;
    long long frees = 0;
    long long game_blocks_freed = 0; // frees of the game's records: must stay 0
};
ModuleHeap module_heap;
using Malloc = void*(__cdecl*)(std::size_t);
using Calloc = void*(__cdecl*)(std::size_t, std::size_t);
using Realloc = void*(__cdecl*)(void*, std::size_t);
using Free = void(__cdecl*)(void*);
Malloc real_malloc;
Calloc real_calloc;
Realloc real_realloc;
Free real_free;
void* __cdecl counting_malloc(std::size_t size) {
    ++module_heap.allocations;
    return real_malloc(size);
}
void* __cdecl counting_calloc(std::size_t count, std::size_t size) {
    ++module_heap.allocations;
    return real_calloc(count, size);
}
// A block moved counts as one freed and one made; one made anew, as made.
void* __cdecl counting_realloc(void* block, std::size_t size) {
    ++module_heap.allocations;
    if (block != nullptr)
        ++module_heap.frees;
    return real_realloc(block, size);
}
void __cdecl counting_free(void* block) {
    if (block == nullptr)
        return;
    ++module_heap.frees;
    if (standin::in_game_heap(block)) {
        ++module_heap.game_blocks_freed;
        return;
    }
    real_free(block);
}

// 100 rescans hold the memory of one: the module frees what each made, and
// the game's records go back to the game's heap through its own routine.
TEST_F(Rescan, AHundredRescansHoldTheMemoryOfOne) {
    prepare("key_rescan F11\r\n", 50);
    const HMODULE module = GetModuleHandleA("tunebridge.asi");
    ASSERT_NE(module, nullptr);
    real_malloc = reinterpret_cast<Malloc>(standin::redirect_import(
        module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&counting_malloc)));
    real_calloc = reinterpret_cast<Calloc>(standin::redirect_import(
        module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&counting_calloc)));
    real_realloc = reinterpret_cast<Realloc>(standin::redirect_import(
        module, "msvcrt.dll", "realloc", reinterpret_cast<void*>(&counting_realloc)));
    real_free = reinterpret_cast<Free>(standin::redirect_import(
        module, "msvcrt.dll", "free", reinterpret_cast<void*>(&counting_free)));
    ASSERT_NE(real_malloc, nullptr);
    ASSERT_NE(real_free, nullptr);
    standin::frame();
    press();
    const long long held = module_heap.allocations - module_heap.frees;
    const standin::GameHeapUse game = standin::game_heap_use();
    const int frees = standin::list_free_runs();

    // A frame after each: one long after the one before only looks.
    for (int rescan = 0; rescan < 100; ++rescan) {
        press();
        standin::frame();
    }
    EXPECT_EQ(standin::list_free_runs(), frees + 100);
    EXPECT_EQ(module_heap.allocations - module_heap.frees, held);
    EXPECT_EQ(module_heap.game_blocks_freed, 0);
    EXPECT_EQ(standin::game_heap_use().blocks, game.blocks);
    EXPECT_EQ(standin::game_heap_use().bytes, game.bytes);
    EXPECT_EQ(track_count(), 50u);
    expect_game_heap_holds_the_list();
}

} // namespace
