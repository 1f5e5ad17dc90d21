#include "playback/presses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint8_t ctrl = key_modifier_ctrl;
constexpr std::uint8_t shift = key_modifier_shift;
constexpr std::uint8_t alt = key_modifier_alt;
constexpr std::uint8_t f5 = 0x74;

// The presses a sequence of GetAsyncKeyState answers gives, one a frame.
std::string presses_of(const std::vector<std::uint16_t>& states) {
    std::string presses;
    bool down = false;
    for (std::uint16_t state : states) {
        presses += is_key_press(down, state) ? 'P' : '.';
        down = (state & key_down_bit) != 0;
    }
    return presses;
}

TEST(KeyPress, OnePressForEachTimeTheKeyGoesDown) {
    constexpr std::uint16_t up = 0, tapped = key_pressed_bit, held = key_down_bit,
                            repeated = key_down_bit | key_pressed_bit;
    struct Case {
        const char* what;
        std::vector<std::uint16_t> states;
        const char* presses;
    } cases[] = {
        {"nothing", {up, up, up}, "..."},
        {"pressed and still down", {repeated, held, held}, "P.."},
        {"auto-repeat sets the pressed bit again and again", {repeated, repeated, repeated, up}, "P..."},
        {"a tap between two looks", {up, tapped, up}, ".P."},
        {"held, let go, held again", {held, up, held}, "P.P"},
        {"let go and tapped again between two looks", {held, tapped, up}, "P.."},
        {"two taps in two frames", {tapped, tapped}, "PP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(presses_of(c.states), c.presses) << c.what;
}

TEST(KeyPress, TheMostSpecificBindingOfAKeyWins) {
    const KeyBinding none = {0, 0};
    struct Case {
        const char* what;
        KeyBindings bindings;
        std::uint8_t held;
        std::uint8_t action;
    } cases[] = {
        {"next F5, previous Ctrl+F5: F5", {{f5, 0}, {f5, ctrl}, none, none}, 0, action_next},
        {"same: Ctrl+F5", {{f5, 0}, {f5, ctrl}, none, none}, ctrl, action_previous},
        {"same: Shift+F5", {{f5, 0}, {f5, ctrl}, none, none}, shift, action_next},
        {"next Ctrl+F5, previous F5: F5", {{f5, ctrl}, {f5, 0}, none, none}, 0, action_previous},
        {"same: Ctrl+F5", {{f5, ctrl}, {f5, 0}, none, none}, ctrl, action_next},
        {"next F5, title Shift+F5: Shift+F5", {{f5, 0}, none, none, {f5, shift}}, shift, action_title},
        {"a tie goes to the first", {{f5, ctrl}, {f5, shift}, none, none}, ctrl | shift, action_next},
        {"more held than named", {{f5, ctrl | shift}, {f5, ctrl}, none, none}, ctrl | shift | alt, action_next},
        {"no binding matches", {{f5, ctrl}, none, none, none}, shift, no_action},
        {"another key", {{0x73, 0}, none, none, none}, 0, no_action},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chosen_key_action(c.bindings, f5, c.held), c.action) << c.what;
}

TEST(KeyPress, EachKeyCodeIsQueriedOnce) {
    const KeyBindings bindings = {{f5, 0}, {f5, ctrl}, {0, 0}, {0x72, alt}};
    std::uint8_t codes[action_count];
    ASSERT_EQ(key_codes_in_use(bindings, codes), 2u);
    EXPECT_EQ(codes[0], f5);
    EXPECT_EQ(codes[1], 0x72);
}

constexpr PadChord pad_a = 0x1000, pad_back = 0x0020, pad_right = 0x0008, pad_lb = 0x0100;

TEST(PadBinding, ParsesButtonNamesChordsAndNone) {
    constexpr PadChord untouched = 0xDEAD;
    struct Case {
        const char* value;
        bool accepted;
        PadChord chord;
    } cases[] = {
        {"A\r\n", true, pad_a},
        {"back+dpadright\n", true, pad_back | pad_right},
        {"LB+RB+Y", true, pad_lb | 0x0200 | 0x8000},
        {"LT+RT", true, pad_left_trigger | pad_right_trigger},
        {"Back + DPadRight", true, pad_back | pad_right},
        {" Start\t", true, 0x0010},
        {"DPadUp+DPadDown+DPadLeft", true, 0x0007},
        {"LS+rs", true, 0x00C0},
        {"None\n", true, 0},
        {"A+B+X+Y", false, untouched},
        {"A+", false, untouched},
        {"+A", false, untouched},
        {"A++B", false, untouched},
        {"Select", false, untouched},
        {"A+none", false, untouched},
        {"", false, untouched},
        {"Back DPadRight", false, untouched},
        {"LT+RT and a comment", false, untouched},
        {"Start\tx", false, untouched},
    };
    for (const Case& c : cases) {
        PadChord chord = untouched;
        EXPECT_EQ(parse_pad_binding(c.value, chord), c.accepted) << c.value;
        EXPECT_EQ(chord, c.chord) << c.value;
    }
}

TEST(PadBinding, TriggersAreDownAboveTheThreshold) {
    EXPECT_EQ(pad_buttons(pad_a, 30, 30), pad_a);
    EXPECT_EQ(pad_buttons(0, 31, 0), pad_left_trigger);
    EXPECT_EQ(pad_buttons(0, 0, 255), pad_right_trigger);
}

TEST(PadChords, ABindingActsWhenItsChordIsCompleted) {
    const PadBindings bindings = {pad_back | pad_right, 0, pad_a, pad_right};
    struct Case {
        const char* what;
        std::uint32_t before;
        std::uint32_t now;
        std::uint8_t action;
    } cases[] = {
        {"nothing down", 0, 0, no_action},
        {"one button", 0, pad_a, action_shuffle},
        {"held", pad_a, pad_a, no_action},
        {"held, another button joins", pad_a, pad_a | pad_lb, no_action},
        {"Back held, then DPadRight: the bigger chord", pad_back, pad_back | pad_right, action_next},
        {"both down between two looks", 0, pad_back | pad_right, action_next},
        {"DPadRight alone", 0, pad_right, action_title},
        {"Back let go while DPadRight stays", pad_back | pad_right, pad_right, no_action},
        {"Back again while DPadRight stays", pad_right, pad_back | pad_right, action_next},
    };
    for (const Case& c : cases)
        EXPECT_EQ(completed_pad_action(bindings, c.before, c.now), c.action) << c.what;
}

} // namespace
