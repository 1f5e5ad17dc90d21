// A pad through the stand-in XInput DLL: chords, the most specific binding,
// the keys first, and what the module asks of XInput when and how often.
// These run with Wine told to load the stand-in DLL (Pad) or no XInput at
// all (NoXInput).
#include "tests/e2e/playback.h"

#include <windows.h>

#include <xinput.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using e2e::countdown;
using e2e::current_index;

// The index checks depend on this length: one test starts from index 3, and the shuffle test takes
// the drawn value modulo it.
constexpr std::uint32_t tracks = 5;

int library_loads = 0;
// Put only into the module's own import table, so the call below still reaches the real
// LoadLibraryA instead of coming back here.
HMODULE WINAPI counted_load_library(LPCSTR name) {
    ++library_loads;
    return LoadLibraryA(name);
}

class Pad : public e2e::Playback {
protected:
    // Tests that need their own files, or a check before the first frame, call load() and
    // build_list() themselves and set player_active by hand.
    void start(const std::string& settings) { start_playing(settings, tracks); }
};

TEST_F(Pad, AChordActsOnceEachTimeItIsCompleted) {
    standin::connect_pad(1);
    start("pad_next LB+A\r\n");
    standin::set_pad(1, XINPUT_GAMEPAD_LEFT_SHOULDER);
    frame();
    EXPECT_EQ(skips(), 0u);
    standin::set_pad(1, XINPUT_GAMEPAD_LEFT_SHOULDER | XINPUT_GAMEPAD_A);
    for (int held = 0; held < 30; ++held)
        frame();
    EXPECT_EQ(skips(), 1u) << "one skip, however long the chord is held";

    // Letting go of A alone breaks the chord, so pressing it again completes it anew. A module
    // that waited for every button to come up would stay at one skip.
    standin::set_pad(1, XINPUT_GAMEPAD_LEFT_SHOULDER);
    frame();
    standin::set_pad(1, XINPUT_GAMEPAD_LEFT_SHOULDER | XINPUT_GAMEPAD_A);
    frame();
    EXPECT_EQ(skips(), 2u) << "A again, LB still held";

    standin::set_pad(1, 0);
    frame();
    standin::set_pad(1, XINPUT_GAMEPAD_LEFT_SHOULDER | XINPUT_GAMEPAD_A);
    frame();
    EXPECT_EQ(skips(), 3u) << "both between two looks";
}

TEST_F(Pad, TheChordWithTheMostButtonsActs) {
    standin::connect_pad(0);
    start("pad_next Back+DPadRight\r\npad_title DPadRight\r\n");
    countdown() = 0;
    standin::set_pad(0, XINPUT_GAMEPAD_BACK);
    frame();
    standin::set_pad(0, XINPUT_GAMEPAD_BACK | XINPUT_GAMEPAD_DPAD_RIGHT);
    frame();
    // A second frame with the same buttons, in case the shorter binding acts one frame late
    // instead of together with the longer one.
    frame();
    EXPECT_EQ(skips(), 1u);
    EXPECT_EQ(countdown(), 0) << "the title binding does not act as well";

    standin::set_pad(0, 0);
    frame();
    // DPadRight without Back now matches only the shorter chord, so the skip count stays at 1 and
    // the title countdown goes from 0 to 60.
    standin::set_pad(0, XINPUT_GAMEPAD_DPAD_RIGHT);
    frame();
    EXPECT_EQ(skips(), 1u);
    EXPECT_EQ(countdown(), 60);
}

TEST_F(Pad, AlbumChordsStartTheNextAlbumAndTheOneBefore) {
    standin::connect_pad(0);
    for (const char* path : {"A\\1.mp3", "A\\2.mp3", "B\\1.mp3", "C\\1.mp3"})
        dir_.write_file(std::string("MP3\\") + path, e2e::mp3_file());
    load("subfolders 1\r\npad_next_album Back+RB\r\npad_previous_album Back+LB\r\n");
    build_list();
    ASSERT_EQ(standin::host_list_names(),
              (std::vector<std::string>{"A\\1.mp3", "A\\2.mp3", "B\\1.mp3", "C\\1.mp3"}));
    host::at<std::uint8_t>(host::player_active) = 1;
    current_index() = 1;
    frame();
    // Indexes 0 and 1 are album A, 2 is B and 3 is C. From 1, the next album starts at 2; the one
    // before B starts at 0, not at A's last track; the one before A wraps round to 3.
    const struct {
        WORD button;
        std::uint32_t goes_to;
    } chords[] = {{XINPUT_GAMEPAD_RIGHT_SHOULDER, 2},
                  {XINPUT_GAMEPAD_LEFT_SHOULDER, 0},
                  {XINPUT_GAMEPAD_LEFT_SHOULDER, 3}};
    for (const auto& chord : chords) {
        standin::set_pad(0, XINPUT_GAMEPAD_BACK);
        frame();
        standin::set_pad(0, XINPUT_GAMEPAD_BACK | chord.button);
        frame();
        advance();
        EXPECT_EQ(current_index(), chord.goes_to);
        standin::set_pad(0, 0);
        frame();
    }
    EXPECT_EQ(skips(), 3u);
}

TEST_F(Pad, TriggersCountAboveTheThreshold) {
    standin::connect_pad(0);
    start("pad_previous LT\r\n");
    // Far enough from the start of the list that one step back gives 2 without wrapping.
    current_index() = 3;
    standin::set_pad(0, 0, 30);
    frame();
    EXPECT_EQ(skips(), 0u);
    standin::set_pad(0, 0, 31);
    frame();
    ASSERT_EQ(skips(), 1u);
    advance();
    EXPECT_EQ(current_index(), 2u);
}

TEST_F(Pad, AKeyInTheSameFrameGoesFirstAndThePadActsNext) {
    standin::connect_pad(0);
    start("pad_shuffle A\r\n");
    standin::press_key(VK_F5);
    standin::set_pad(0, XINPUT_GAMEPAD_A);
    frame();
    EXPECT_EQ(skips(), 1u);
    advance();
    EXPECT_EQ(current_index(), 1u) << "shuffle is not on yet";
    // The pad has not changed since the key was pressed, so this frame can only act on the press
    // put off by the one before.
    frame();
    advance();
    // 41 % 5 is 1, while going on in list order from index 1 would give 2.
    EXPECT_EQ(current_index(), 41u % tracks) << "the generator's first value";
}

TEST_F(Pad, WhatIsDownWhenThePlayerComesBackDoesNotAct) {
    standin::connect_pad(0);
    start("pad_next A\r\n");
    host::at<std::uint8_t>(host::player_active) = 0;
    standin::set_pad(0, XINPUT_GAMEPAD_A);
    frame();
    host::at<std::uint8_t>(host::player_active) = 1;
    // A is already down at the first look after the return and stays down at the second; neither
    // may count as a press. Only the release and new press below do.
    frame();
    frame();
    EXPECT_EQ(skips(), 0u);
    standin::set_pad(0, 0);
    frame();
    standin::set_pad(0, XINPUT_GAMEPAD_A);
    frame();
    EXPECT_EQ(skips(), 1u);
}

TEST_F(Pad, AChordCompletedWhileAnotherProgramIsInFrontNeverActs) {
    standin::connect_pad(0);
    start("pad_next A\r\n");
    {
        standin::OtherProgramInFront other;
        // Press, release and press again, so the chord is completed twice behind the other
        // program. A is left down on purpose: the frame after the scope ends must not take it for
        // a new press.
        for (WORD buttons : {XINPUT_GAMEPAD_A, 0, XINPUT_GAMEPAD_A}) {
            standin::set_pad(0, buttons);
            frame();
        }
    }
    frame();
    EXPECT_EQ(skips(), 0u);
    standin::set_pad(0, 0);
    frame();
    standin::set_pad(0, XINPUT_GAMEPAD_A);
    frame();
    EXPECT_EQ(skips(), 1u);
}

// A controller that turns up at a scan of the slots (every two seconds while
// none is in use): its buttons at that moment are only a start.
struct FoundCase {
    const char* name;
    int unplugged; // the slot of the controller in use until then; -1 for none
    DWORD found;   // the slot it is found in
    bool held;     // A is down when it is found
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FoundCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FoundCase& c, std::ostream* os) {
    *os << c.name;
}

class Found : public Pad, public testing::WithParamInterface<FoundCase> {};

TEST_P(Found, AtTheNextScanWithWhatIsHeldOnlyAStart) {
    if (GetParam().unplugged >= 0)
        standin::connect_pad(static_cast<DWORD>(GetParam().unplugged));
    start("pad_next A\r\n");
    if (GetParam().unplugged >= 0) {
        frame();
        standin::connect_pad(static_cast<DWORD>(GetParam().unplugged), false);
        // Lets the module see the slot empty. In the case that returns to slot 0 with A held, it
        // could otherwise look like the same controller pressing A.
        frame();
    }
    standin::connect_pad(GetParam().found);
    if (GetParam().held)
        standin::set_pad(GetParam().found, XINPUT_GAMEPAD_A);
    const DWORD start = GetTickCount();
    // Half a second longer than the scan interval, so a scan falls inside the loop whenever the
    // last one was.
    while (GetTickCount() - start < 2500) {
        frame();
        Sleep(5);
    }
    EXPECT_EQ(skips(), 0u);
    standin::set_pad(GetParam().found, 0);
    frame();
    standin::set_pad(GetParam().found, XINPUT_GAMEPAD_A);
    frame();
    EXPECT_EQ(skips(), 1u);
}

const FoundCase found_cases[] = {
    {"UnpluggedAndPluggedIntoAnotherSlot", 1, 3, false},
    {"WithAButtonHeld", -1, 2, true},
    {"UnpluggedAndBackWithAButtonHeld", 0, 0, true},
};
// The cases get names such as Pad/Found.AtTheNextScanWithWhatIsHeldOnlyAStart/WithAButtonHeld,
// which a filter for this fixture has to allow for. GoogleTest needs each case name to be unique
// and without spaces.
INSTANTIATE_TEST_SUITE_P(Pad, Found, testing::ValuesIn(found_cases),
                         [](const testing::TestParamInfo<FoundCase>& info) {
                             return info.param.name;
                         });

TEST_F(Pad, OneQueryAFrameWithAControllerAndAScanEveryTwoSecondsWithout) {
    add_numbered_tracks(tracks);
    load("pad_next A\r\n");
    EXPECT_EQ(GetModuleHandleA("xinput1_4.dll"), nullptr) << "not loaded at start-up";
    build_list();
    host::at<std::uint8_t>(host::player_active) = 1;

    // No controller: the four slots once, then again after two seconds.
    const long before = standin::pad_queries();
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 3000) {
        frame();
        Sleep(5);
    }
    // Scans at about 0 and 2 seconds fall within the 3 seconds, four slots each: 2 * 4 = 8. The
    // next is not due until about 4 seconds.
    EXPECT_EQ(standin::pad_queries() - before, 8);

    // Plugged in: found at the next scan, then one query a frame.
    standin::connect_pad(2);
    // Still counted from the first start: the scan due at about 4 seconds finds the pad, and
    // waiting until 4.7 leaves room for late frames.
    while (GetTickCount() - start < 4200 + 500) {
        frame();
        Sleep(5);
    }
    const long found = standin::pad_queries();
    // No Sleep here, as the count goes by frames and not by time: 100 frames ask about the one
    // slot in use 100 times.
    for (int i = 0; i < 100; ++i)
        frame();
    EXPECT_EQ(standin::pad_queries() - found, 100);
    standin::set_pad(2, XINPUT_GAMEPAD_A);
    frame();
    EXPECT_EQ(skips(), 1u);
}

TEST_F(Pad, WithoutAPadBindingXInputIsNeverLoaded) {
    add_numbered_tracks(tracks);
    load("");
    HMODULE module = GetModuleHandleA("tunebridge.asi");
    ASSERT_NE(module, nullptr);
    // Redirected after load(), so the counter covers building the list and the frames. The old
    // pointer is kept to be put back at the end, or later calls by the module would still be
    // counted.
    void* load_library = standin::redirect_import(module, "KERNEL32.dll", "LoadLibraryA",
                                                  reinterpret_cast<void*>(&counted_load_library));
    build_list();
    host::at<std::uint8_t>(host::player_active) = 1;
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(library_loads, 0);
    EXPECT_EQ(GetModuleHandleA("xinput1_4.dll"), nullptr);
    standin::redirect_import(module, "KERNEL32.dll", "LoadLibraryA", load_library);
}

TEST_F(Pad, NoXInputAndTheKeysStillWork) {
    start("pad_next A\r\npad_title B\r\n");
    // Checks the setup of the run itself: where the DLL can be loaded, the rest would prove
    // nothing about doing without it.
    EXPECT_EQ(LoadLibraryA("xinput1_4.dll"), nullptr) << "Wine was told to load no XInput";
    for (int i = 0; i < 5; ++i)
        frame();
    standin::press_key(VK_F5);
    frame();
    EXPECT_EQ(skips(), 1u);
}

} // namespace
