/*
 * Checks how key and pad input turns into actions, from two kinds of input: key states asked for
 * once a frame, and window messages gathered into a KeyMessages record. The message tests replay
 * lists in which a zero message stands for a frame's look; note_key_message takes the others in,
 * and start_next_look begins the next span. One replay helper returns the record as it stands at
 * the end, the other asks for presses at each look before they are cleared. Other tests give the
 * choosers sets of held modifiers or pad buttons and check which binding acts, and the last checks
 * on time cover the gap between two frames.
 */
#include "playback/presses.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        // The press is judged against the state of the frame before, so down is updated only
        // afterwards. With the two steps swapped, a key held in this frame would be compared with
        // itself and its first frame would give no press.
        presses += is_key_press(down, state) ? 'P' : '.';
        // Only the down bit is carried on. An answer of tapped leaves down false, which is why two
        // tapped frames give PP, while held followed by tapped gives a single P: the key was still
        // known to be down.
        down = (state & key_down_bit) != 0;
    }
    return presses;
}

TEST(KeyPress, OnePressForEachTimeTheKeyGoesDown) {
    // The four answers the two bits can make: neither, pressed since the last query, down now, and
    // both.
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

// A binding matches when each modifier it names is held, and more may be held than it names. Of
// those that match, the one naming the most wins, and a tie goes to the earlier slot. Shift+F5
// with bindings F5 and Ctrl+F5 therefore falls to plain F5, since Ctrl is not held. The place in
// the list is the action: next, previous, shuffle, title.
TEST(KeyPress, TheMostSpecificBindingOfAKeyWins) {
    // Key code 0 marks a slot that is bound to nothing, so it must not match whatever is pressed.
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
    // One entry for each action is room enough, since a binding adds at most one code.
    std::uint8_t codes[action_count];
    // F5 is bound twice but listed once, and the slot with key 0 adds nothing, so four bindings
    // give two codes in the order they first appear.
    ASSERT_EQ(key_codes_in_use(bindings, codes), 2u);
    EXPECT_EQ(codes[0], f5);
    EXPECT_EQ(codes[1], 0x72);
}

// One message to the game's window, or a look (a frame) when message is 0.
struct Message {
    unsigned message;
    std::uintptr_t wparam;
    std::uintptr_t lparam;
};
// Message number 0 is what the replay helpers test for; it is never handed to note_key_message.
constexpr Message look = {0, 0, 0};
constexpr std::uintptr_t repeated = key_repeat_bit;
// Bit 24 of a key message's lparam is the extended-key flag, which tells the right Ctrl and right
// Alt from the left ones.
constexpr std::uintptr_t extended = 1u << 24;
// Bits 16 to 23 of lparam hold the scan code. The right Shift is recognised by it, because the two
// Shift keys do not differ in the extended flag.
constexpr std::uintptr_t right_shift_scan = 0x36u << 16;
constexpr Message down(std::uintptr_t key, std::uintptr_t lparam = 0) {
    return {message_key_down, key, lparam};
}
constexpr Message up(std::uintptr_t key, std::uintptr_t lparam = 0) {
    // A key that goes up was down before, and Windows sets the previous-state bit in its message,
    // so the helper adds it to whatever flags the caller passes.
    return {message_key_up, key, lparam | repeated};
}
constexpr Message kill_focus = {message_kill_focus, 0, 0};
constexpr Message set_focus = {message_set_focus, 0, 0};
// The wparam of this message tells the direction: 0 when the application is being left, 1 when it
// becomes the active one.
constexpr Message leaving_app = {message_activate_app, 0, 0};
constexpr Message arriving_app = {message_activate_app, 1, 0};

// What the window knows of the keys after the messages and looks.
KeyMessages played(const std::vector<Message>& messages) {
    KeyMessages keys = {};
    for (const Message& m : messages) {
        if (m.message != 0)
            note_key_message(keys, m.message, m.wparam, m.lparam);
        else
            start_next_look(keys);
    }
    return keys;
}

// What each look finds of code: 'P' for a press, '.' for none.
std::string looks_of(const std::vector<Message>& messages, std::uint8_t code = f5) {
    KeyMessages keys = {};
    std::string looks;
    for (const Message& m : messages) {
        if (m.message != 0) {
            note_key_message(keys, m.message, m.wparam, m.lparam);
            continue;
        }
        // The question comes before start_next_look, which clears the presses; asked after it,
        // each look would come back as a dot.
        looks += was_pressed(keys, code) ? 'P' : '.';
        start_next_look(keys);
    }
    return looks;
}

// A down is a press only if the record has the key up and the repeat bit is clear. The bit covers
// a key already held when the keyboard came back: its first down gives nothing, and only the down
// after an up counts, so the looks read ..P. Code 0x174 would become F5 if it were cut to a byte,
// so it has to be refused before that.
TEST(KeyMessage, TheFirstDownOfAKeyIsAPress) {
    // While Alt is held Windows sends key messages in their system form, which must count just as
    // the plain ones do.
    const Message sys_down = {message_sys_key_down, f5, 0};
    const Message sys_up = {message_sys_key_up, f5, repeated};
    struct Case {
        const char* what;
        std::vector<Message> messages;
        const char* looks;
    } cases[] = {
        {"nothing", {look, look}, ".."},
        {"down and held", {down(f5), look, look}, "P."},
        {"a tap between two looks", {look, down(f5), up(f5), look}, ".P"},
        {"two taps between two looks", {down(f5), up(f5), down(f5), up(f5), look}, "P"},
        {"downs while known down repeat it",
         {down(f5), look, down(f5), down(f5), look, up(f5), look},
         "P.."},
        {"a down with the repeat bit: held as the keyboard came back",
         {down(f5, repeated), look, up(f5), look, down(f5), look},
         "..P"},
        {"let go and down again between two looks", {down(f5), look, up(f5), down(f5), look}, "PP"},
        {"with Alt held", {sys_down, sys_up, look, sys_down, look}, "PP"},
        {"another key", {down(0x73), up(0x73), look}, "."},
        {"no virtual key", {down(0x174), look}, "."},
        {"leaving forgets a press not looked at yet", {down(f5), kill_focus, set_focus, look}, "."},
        {"leaving forgets a key held, whose up goes elsewhere",
         {down(f5), look, kill_focus, look, set_focus, down(f5), look},
         "P.P"},
        {"so does leaving the application; arriving changes nothing",
         {down(f5), look, arriving_app, down(f5), look, leaving_app, down(f5), look},
         "P.P"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looks_of(c.messages), c.looks) << c.what;
}

// The message names only the general Shift, Ctrl or Alt; the side comes from lparam, and both the
// general and the sided code are recorded. With the left Shift down, a right Shift going down
// presses only its own code, as 0x10 is down already, and Shift stays held when the left one is
// let go.
TEST(KeyMessage, ModifiersAndTheirLeftAndRightKeys) {
    constexpr std::uintptr_t vk_shift = 0x10, vk_control = 0x11, vk_menu = 0x12;
    constexpr std::uint8_t left_shift = 0xA0, right_shift = 0xA1, left_ctrl = 0xA2,
                           right_ctrl = 0xA3, right_alt = 0xA5;
    struct Case {
        const char* what;
        std::vector<Message> messages;
        std::uint8_t held;
        std::vector<std::uint8_t> pressed; // since the last look
    } cases[] = {
        {"Ctrl", {down(vk_control)}, ctrl, {0x11, left_ctrl}},
        {"right Ctrl", {down(vk_control, extended)}, ctrl, {0x11, right_ctrl}},
        {"right Shift", {down(vk_shift, right_shift_scan)}, shift, {0x10, right_shift}},
        {"Alt, as a system key",
         {{message_sys_key_down, vk_menu, extended}},
         alt,
         {0x12, right_alt}},
        {"both Shifts, the left let go",
         {down(vk_shift), look, down(vk_shift, right_shift_scan), up(vk_shift)},
         shift,
         {right_shift}},
        {"both Ctrls let go",
         {down(vk_control), down(vk_control, extended), up(vk_control), up(vk_control, extended)},
         0,
         {0x11, left_ctrl, right_ctrl}},
        {"left Ctrl held, then Shift and Alt",
         {down(vk_control), look, down(vk_shift), {message_sys_key_down, vk_menu, 0}},
         ctrl | shift | alt,
         {0x10, left_shift, 0x12, 0xA4}},
        {"leaving forgets them", {down(vk_control), down(vk_shift), kill_focus}, 0, {}},
    };
    for (const Case& c : cases) {
        const KeyMessages keys = played(c.messages);
        EXPECT_EQ(held_modifiers(keys), c.held) << c.what;
        std::vector<std::uint8_t> pressed;
        // The counter is wider than a byte because a std::uint8_t would wrap from 255 to 0 and
        // never reach 256.
        for (unsigned code = 0; code < 256; ++code) {
            if (was_pressed(keys, static_cast<std::uint8_t>(code)))
                pressed.push_back(static_cast<std::uint8_t>(code));
        }
        // The loop above finds codes in rising order, while the table lists them in the order the
        // keys go down, such as 0x10, 0xA0, 0x12, 0xA4. Sorting a copy makes the two comparable.
        std::vector<std::uint8_t> expected = c.pressed;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pressed, expected) << c.what;
    }
}

// A press counts with the modifiers held as its key went down, whatever is
// held when the frame looks.
TEST(KeyMessage, APressCountsWithTheModifiersHeldAsItsKeyWentDown) {
    constexpr std::uintptr_t vk_shift = 0x10, vk_control = 0x11, vk_menu = 0x12;
    const Message alt_down = {message_sys_key_down, vk_menu, 0};
    const Message alt_f5_down = {message_sys_key_down, f5, 0};
    struct Case {
        const char* what;
        std::vector<Message> messages;
        std::vector<std::uint8_t> sets; // the modifiers of each press of F5 since the last look
    } cases[] = {
        {"Ctrl+F5 let go before the look",
         {down(vk_control), down(f5), up(f5), up(vk_control)},
         {ctrl}},
        {"Ctrl let go before F5 went down", {down(vk_control), up(vk_control), down(f5)}, {0}},
        {"Ctrl down after F5", {down(f5), down(vk_control), up(f5)}, {0}},
        {"Ctrl+F5, then F5 alone",
         {down(vk_control), down(f5), up(f5), up(vk_control), down(f5), up(f5)},
         {0, ctrl}},
        {"Ctrl+F5 twice", {down(vk_control), down(f5), up(f5), down(f5), up(f5)}, {ctrl}},
        {"F5 held and repeating as Ctrl goes down",
         {down(f5), down(vk_control), down(f5, repeated)},
         {0}},
        {"Shift held since before the last look", {down(vk_shift), look, down(f5)}, {shift}},
        {"Ctrl and Alt, F5 as a system key",
         {down(vk_control), alt_down, alt_f5_down},
         {ctrl | alt}},
        {"the right Ctrl",
         {down(vk_control, extended), down(f5), up(vk_control, extended)},
         {ctrl}},
        {"Ctrl+F5 before the last look",
         {down(vk_control), down(f5), look, up(f5), up(vk_control)},
         {}},
    };
    for (const Case& c : cases) {
        const KeyMessages keys = played(c.messages);
        std::vector<std::uint8_t> sets;
        // Three modifier bits make eight combinations, 0 to 7. They are tried in rising order, so
        // F5 after Ctrl+F5 is listed as 0, then ctrl, whatever came first in time.
        for (std::uint8_t held = 0; held < 8; ++held) {
            // The record keeps one bit for each combination a key was pressed with, so Ctrl+F5
            // pressed twice between two looks appears once.
            if ((keys.presses[f5] & modifier_set(held)) != 0)
                sets.push_back(held);
        }
        EXPECT_EQ(sets, c.sets) << c.what;
        // A key counts as pressed exactly when at least one combination is recorded for it, so the
        // two ways of asking must agree.
        EXPECT_EQ(was_pressed(keys, f5), !c.sets.empty()) << c.what;
    }
}

// This set gathers each modifier that was down at some point since the last look. A look does not
// empty it but starts it again from those still held: with Shift held over a look, then let go,
// and Ctrl tapped, both are in it although neither is down at the end. Losing the keyboard empties
// it.
TEST(KeyMessage, TheModifiersHeldAtAnyMomentOfALook) {
    constexpr std::uintptr_t vk_shift = 0x10, vk_control = 0x11;
    struct Case {
        const char* what;
        std::vector<Message> messages;
        std::uint8_t held_in_look;
    } cases[] = {
        {"nothing", {down(f5), look}, 0},
        {"Ctrl tapped", {down(vk_control), up(vk_control)}, ctrl},
        {"Ctrl held since the last look", {down(vk_control), look}, ctrl},
        {"Ctrl let go before the last look", {down(vk_control), up(vk_control), look}, 0},
        {"Shift let go, Ctrl tapped",
         {down(vk_shift), look, up(vk_shift), down(vk_control), up(vk_control)},
         ctrl | shift},
        {"leaving forgets them", {down(vk_control), kill_focus}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(played(c.messages).held_in_look, c.held_in_look) << c.what;
}

// Each combination in the set is resolved by itself to the most specific binding, and the answers
// are joined as bits, one for each action. F5 and Ctrl+F5 between two looks thus give both next
// and previous, while Ctrl+Alt+F5 gives previous alone because no binding names Alt.
TEST(KeyPress, EachSetOfModifiersAtAPressActs) {
    const KeyBindings bindings = {{f5, 0}, {f5, ctrl}, {0x72, 0}, {f5, shift}, {0, 0}};
    constexpr std::uint8_t next = 1u << action_next, previous = 1u << action_previous,
                           title = 1u << action_title;
    struct Case {
        const char* what;
        ModifierSets sets;
        std::uint8_t actions;
    } cases[] = {
        {"no press", 0, 0},
        {"F5", modifier_set(0), next},
        {"Ctrl+F5", modifier_set(ctrl), previous},
        {"Ctrl+Alt+F5", modifier_set(ctrl | alt), previous},
        {"F5 and Ctrl+F5", static_cast<ModifierSets>(modifier_set(0) | modifier_set(ctrl)),
         next | previous},
        {"Ctrl+F5 and Shift+F5",
         static_cast<ModifierSets>(modifier_set(ctrl) | modifier_set(shift)), previous | title},
        {"Alt+F5", modifier_set(alt), next},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pressed_key_actions(bindings, f5, c.sets), c.actions) << c.what;
    // The only binding of this key names no modifier, so a held Ctrl does not stand in its way.
    EXPECT_EQ(pressed_key_actions(bindings, 0x72, modifier_set(ctrl)), 1u << action_shuffle);
    EXPECT_EQ(modifiers_in_use(bindings), ctrl | shift);
    // The Ctrl here belongs to a slot whose key is 0, so only the Alt of the last slot is
    // reported.
    EXPECT_EQ(modifiers_in_use({{f5, 0}, {0, ctrl}, {0, 0}, {0, 0}, {0x72, alt}}), alt)
        << "a binding switched off names nothing";
}

// A queried modifier counts for a press queried at the same look when it
// was down at some moment since the last.
TEST(KeyPress, AQueriedModifierCountsWhenDownBetweenTwoLooks) {
    struct Case {
        const char* what;
        bool down_at_last_look;
        std::uint16_t state;
        bool counts;
    } cases[] = {
        {"up at both looks", false, 0, false},
        {"tapped between them", false, key_pressed_bit, true},
        {"went down and still is", false, key_down_bit | key_pressed_bit, true},
        {"held", true, key_down_bit, true},
        {"let go since the last look", true, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(was_down_between_looks(c.down_at_last_look, c.state), c.counts) << c.what;
}

// has_keyboard is a state that lasts across looks, while left records an event and is cleared by
// the next look. Focus lost and regained between two looks leaves both true; with a look in
// between only has_keyboard is true. Even a key going up proves the window has the keyboard, but
// the application arriving does not.
TEST(KeyMessage, TheWindowHasTheKeyboardFromItsFocusOrAKeyUntilItLeaves) {
    struct Case {
        const char* what;
        std::vector<Message> messages;
        bool has_keyboard;
        bool left;
    } cases[] = {
        {"nothing yet", {}, false, false},
        {"the focus", {set_focus}, true, false},
        {"a key", {up(f5)}, true, false},
        {"the focus lost", {set_focus, kill_focus}, false, true},
        {"the application left", {set_focus, leaving_app}, false, true},
        {"the application arrived", {arriving_app}, false, false},
        {"gone and back between two looks", {kill_focus, set_focus}, true, true},
        {"gone, looked at, back", {kill_focus, look, set_focus}, true, false},
    };
    for (const Case& c : cases) {
        const KeyMessages keys = played(c.messages);
        EXPECT_EQ(keys.has_keyboard, c.has_keyboard) << c.what;
        EXPECT_EQ(keys.left, c.left) << c.what;
    }
}

// Windows reports mouse buttons through messages of their own and sends no key-down message for
// Print Screen, so these codes must be asked for. Code 0x03 lies among the mouse codes yet is a
// key, so a plain range test up to 0x06 would be wrong. The codes are kept as unsigned so that a
// failure prints a number and not a character.
TEST(KeyMessage, MouseButtonsAndPrintScreenAreQueried) {
    for (unsigned code : {0x01u, 0x02u, 0x04u, 0x05u, 0x06u, 0x2Cu})
        EXPECT_FALSE(comes_in_key_messages(static_cast<std::uint8_t>(code))) << code;
    for (unsigned code : {0x03u, 0x07u, 0x10u, 0x2Bu, 0x2Du, 0x74u, 0xA0u, 0xFEu})
        EXPECT_TRUE(comes_in_key_messages(static_cast<std::uint8_t>(code))) << code;
}

// The difference is taken in unsigned 32 bits, so it holds when the clock wraps. From 0xFFFFFF00
// to 0x10 is 0x110, or 272 ms, a gap; from 0xFFFFFFF0 to 0x10 is 32 ms, none. Exactly 250 ms is
// not yet a gap.
TEST(FrameGap, AFrameMoreThan250MsAfterTheLastOnlyLooks) {
    struct Case {
        std::uint32_t last, now;
        bool gap;
    } cases[] = {
        {1000, 1017, false},       {1000, 1250, false},        {1000, 1251, true},
        {0xFFFFFF00u, 0x10, true}, {0xFFFFFFF0u, 0x10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_frame_gap(c.last, c.now), c.gap) << c.last << " to " << c.now;
}

// These are the button bits as XInput lays them out; a chord is several of them joined with or.
constexpr PadChord pad_a = 0x1000, pad_back = 0x0020, pad_right = 0x0008, pad_lb = 0x0100;

// A chord holds at most three buttons, in any letter case and with blanks allowed around each +.
// None is accepted only by itself and gives 0. The parser does not cut comments off: text after
// the value makes it refuse the whole.
TEST(PadBinding, ParsesButtonNamesChordsAndNone) {
    // A value no accepted row produces, so a refused binding can be seen to leave the caller's
    // chord as it was. Zero would not do, because None gives it.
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

// The threshold itself still counts as up: 30 leaves the trigger out, 31 sets its bit. The result
// joins triggers and buttons in one mask, which lets a chord name both.
TEST(PadBinding, TriggersAreDownAboveTheThreshold) {
    EXPECT_EQ(pad_buttons(pad_a, 30, 30), pad_a);
    EXPECT_EQ(pad_buttons(0, 31, 0), pad_left_trigger);
    EXPECT_EQ(pad_buttons(0, 0, 255), pad_right_trigger);
}

// A binding acts when its whole chord is down now and was not at the last look, and the chord with
// the most buttons wins. Back held, then DPadRight completes both Back+DPadRight and DPadRight
// alone, and the two buttons beat the one. The second slot is 0, which is contained in any set of
// buttons and must still never act.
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
