/*
 * Checks how key bindings travel between settings text and KeyBinding values. Text goes in through
 * parse_key_binding, or line by line through apply_settings_text, and write_key_binding turns a
 * binding back into text that must parse to the same value. The suggestion tests feed mistyped
 * names and expect either a corrected spelling or nothing. Output variables and buffers start with
 * known contents where a refusal is tested, so a call that refuses its input and still writes is
 * caught.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// No accepted row below yields key 0xAB, so finding this pair after a parse means that nothing was
// written.
constexpr KeyBinding untouched = {0xAB, 0xCD};
// The table writes sums such as shift | alt, which have type int. Brace initialization takes an
// int for a narrower field only when it is a constant that fits, so these three have to stay
// constexpr.
constexpr std::uint8_t ctrl = key_modifier_ctrl;
constexpr std::uint8_t shift = key_modifier_shift;
constexpr std::uint8_t alt = key_modifier_alt;

} // namespace

// Names match in any letter case and give one key code: F24 is 0x70 + 23 = 0x87, and NumPad9 is
// 0x60 + 9 = 0x69. Hex codes take one or two digits from 0x01 to 0xFE, so 0x001 is refused
// although its value would be in range. A modifier given twice counts once, and none stands only
// by itself.
TEST(KeyBinding, ParsesKeyNamesCodesModifiersAndNone) {
    struct Case {
        const char* value;
        bool accepted;
        KeyBinding expected;
    } cases[] = {
        {"F5\r\n", true, {0x74, 0}},
        {"f1\n", true, {0x70, 0}},
        {"F24\n", true, {0x87, 0}},
        {"F9", true, {0x78, 0}},
        {"a", true, {0x41, 0}},
        {"F", true, {0x46, 0}},
        {"Z\r\n", true, {0x5A, 0}},
        {"0\n", true, {0x30, 0}},
        {"9", true, {0x39, 0}},
        {"NumPad0", true, {0x60, 0}},
        {"NUMPAD9\n", true, {0x69, 0}},
        {"Insert", true, {0x2D, 0}},
        {"DELETE", true, {0x2E, 0}},
        {"home", true, {0x24, 0}},
        {"End", true, {0x23, 0}},
        {"PageUp", true, {0x21, 0}},
        {"pagedown", true, {0x22, 0}},
        {"Up", true, {0x26, 0}},
        {"Down", true, {0x28, 0}},
        {"Left", true, {0x25, 0}},
        {"Right", true, {0x27, 0}},
        {"Pause", true, {0x13, 0}},
        {"ScrollLock\r\n", true, {0x91, 0}},
        {"0x01", true, {0x01, 0}},
        {"0x7", true, {0x07, 0}},
        {"0XfE\n", true, {0xFE, 0}},
        {"0xa5", true, {0xA5, 0}},
        {"Ctrl+F5\r\n", true, {0x74, ctrl}},
        {"shift+ALT+q", true, {0x51, shift | alt}},
        {"Alt+Ctrl+Shift+0x20", true, {0x20, ctrl | shift | alt}},
        {"ctrl+CTRL+Home", true, {0x24, ctrl}},
        {"none\r\n", true, {0, 0}},
        {"NoNe", true, {0, 0}},
        // Blanks around the value and each "+" do not count.
        {"Ctrl + F5", true, {0x74, ctrl}},
        {"Ctrl +F5", true, {0x74, ctrl}},
        {" F5 \r", true, {0x74, 0}},
        {"shift+\tALT +  q\n", true, {0x51, shift | alt}},

        {"F25", false, {}},
        {"F0", false, {}},
        {"F05", false, {}},
        {"F5x", false, {}},
        {"NumPad10", false, {}},
        {"NumPad", false, {}},
        {"Ctrl+", false, {}},
        {"Ctrl+\r\n", false, {}},
        {"Ctrl+none", false, {}},
        {"Ctrl+Alt", false, {}},
        {"Ctrl-F5", false, {}},
        {"Ctrl+F5+", false, {}},
        {"+F5", false, {}},
        {"0x00", false, {}},
        {"0x0", false, {}},
        {"0xFF", false, {}},
        {"0x100", false, {}},
        {"0x001", false, {}},
        {"0x", false, {}},
        {"0xG1", false, {}},
        {"x41", false, {}},
        {"65", false, {}},
        {"Scroll Lock", false, {}},
        {"Space", false, {}},
        {"", false, {}},
        {"\r\n", false, {}},
        // Words not joined by "+" bind nothing, not even the first word.
        {"F24 and a comment", false, {}},
        {"F10\tx", false, {}},
        {"Ctrl F5", false, {}},
        {"F6 F7", false, {}},
        {"none and more", false, {}},
        {"Ctrl + + F5", false, {}},
        // Bytes above 0x7F never fold onto a letter.
        {"\xC9nd", false, {}},
        {"\xE1", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.value << '"');
        // Set again for each row, so a result left by an earlier row cannot make this one pass.
        KeyBinding out = untouched;
        EXPECT_EQ(parse_key_binding(c.value, out), c.accepted);
        // A refused value must leave the caller's binding alone; the empty expected value in those
        // rows is not used.
        const KeyBinding expected = c.accepted ? c.expected : untouched;
        // Widened to int so that a failure prints plain numbers instead of characters.
        EXPECT_EQ(int{out.key}, int{expected.key});
        EXPECT_EQ(int{out.modifiers}, int{expected.modifiers});
    }
}

// The first four lines set a value each and the last three are bad. F99 must leave key_next at
// Ctrl+F6, which is 0x70 + 5 = 0x75 with ctrl. Alt+ must not leave its modifier behind on
// key_shuffle, which stays at none, that is 0 and 0.
TEST(KeyBinding, SettingsLinesSetTheirOwnKeyAndABadValueKeepsTheEarlierOne) {
    const std::string text = "key_next Ctrl+F6\r\n"
                             "key_previous F8\r\n"
                             "key_shuffle none\r\n"
                             "key_title 0x2d\r\n"
                             "key_next F99\r\n"
                             "key_previous PgDn\r\n"
                             "key_shuffle Alt+\r\n";
    Settings s = default_settings;
    apply_settings_text(s, text.data(), text.size());
    EXPECT_EQ(s.key_next.key, 0x75);
    EXPECT_EQ(s.key_next.modifiers, ctrl);
    EXPECT_EQ(s.key_previous.key, 0x77);
    EXPECT_EQ(s.key_previous.modifiers, 0);
    EXPECT_EQ(s.key_shuffle.key, 0);
    EXPECT_EQ(s.key_shuffle.modifiers, 0);
    EXPECT_EQ(s.key_title.key, 0x2D);
    EXPECT_EQ(s.key_title.modifiers, 0);
}

// A value that names no key, modifier or button gets what it most likely
// meant; a name within reach of none, or a value wrong in another way, gets
// nothing.
TEST(KeyBinding, AMistypedNameGetsTheNameItMostLikelyMeant) {
    // Parts that were right are kept and blanks are dropped, so "Ctrl + PgUp" gives "Ctrl+PageUp".
    // One part that cannot be mended spoils the whole value: "Crtl+Esc" gives nothing although
    // Crtl alone could be mended.
    struct Case {
        const char* value;
        const char* suggestion; // null: none
    } keys[] = {
        {"PgUp", "PageUp"},
        {"pgdown\r\n", "PageDown"},
        {"Ctrl + PgUp", "Ctrl+PageUp"},
        {"Crtl+F12", "Ctrl+F12"},
        {"shft+alt+Hme", "Shift+Alt+Home"},
        {"NumPd5", "NumPad5"},
        {"ScrolLock", "ScrollLock"},
        {"Rigth", "Right"},
        {"nnoe", "none"},
        // Short names are reached in fewer steps: no Esc for End.
        {"Esc", nullptr},
        {"Ins", nullptr},
        {"Uo", nullptr},
        {"PgDn", nullptr},
        {"F25", nullptr},
        {"Control+F5", nullptr},
        {"Crtl+Esc", nullptr},
        {"Ctrl+none", nullptr},
        {"Crtl+none", nullptr},
        {"Ctrl+Nnoe", nullptr},
        {"Ctrl+Alt", nullptr},
        {"Ctrl+", nullptr},
        {"+PgUp", nullptr},
        {"Ctrl PgUp", nullptr},
    };
    for (const Case& c : keys) {
        // Filled beforehand to show that a call returning false writes nothing to the buffer.
        char out[key_binding_text_room] = "untouched";
        EXPECT_EQ(suggest_key_binding(c.value, out), c.suggestion != nullptr) << c.value;
        EXPECT_STREQ(out, c.suggestion != nullptr ? c.suggestion : "untouched") << c.value;
    }
    // Pad buttons follow the same rules, but the answer need not keep the typed order: "bakc +
    // DPadRigth" comes back as "DPadRight+Back".
    const Case pads[] = {
        {"Strat", "Start"},
        {"bakc + DPadRigth", "DPadRight+Back"},
        {"DPadUpp+LB", "DPadUp+LB"},
        {"Select", nullptr},
        {"Z", nullptr},
        {"LB+X2", nullptr},
        {"A+B+X+Yy", nullptr},
        {"A+nnoe", nullptr},
        {"A+none", nullptr},
        {"Strat DPadUp", nullptr},
    };
    for (const Case& c : pads) {
        char out[key_binding_text_room] = "untouched";
        EXPECT_EQ(suggest_pad_binding(c.value, out), c.suggestion != nullptr) << c.value;
        EXPECT_STREQ(out, c.suggestion != nullptr ? c.suggestion : "untouched") << c.value;
    }
}

namespace {

// The log writes a key as the file would name it: read back, it is the same
// binding, for every code and modifier.
TEST(KeyBinding, WrittenAsTheFileNamesIt) {
    // Stops at 0xFE because the parser refuses 0xFF. The inner loop takes all eight combinations
    // of the three modifier bits.
    for (unsigned code = 0; code <= 0xFE; ++code) {
        for (std::uint8_t held = 0; held < 8; ++held) {
            // Code 0 is written as none, which reads back without modifiers, so pairing it with
            // held modifiers could not survive the round trip.
            const KeyBinding binding{static_cast<std::uint8_t>(code),
                                     code == 0 ? std::uint8_t{0} : held};
            char text[key_binding_text_room];
            write_key_binding(binding, text);
            SCOPED_TRACE(text);
            KeyBinding back{1, 1};
            // Stops the test at the first name that does not parse, since the comparisons after it
            // would mean nothing.
            ASSERT_TRUE(parse_key_binding(text, back));
            EXPECT_EQ(int{back.key}, int{binding.key});
            EXPECT_EQ(int{back.modifiers}, int{binding.modifiers});
        }
    }
    // The round trip would also pass if each key were written as a hex code, so these rows fix the
    // spelling: a name where there is one, otherwise two hex digits, with modifiers in the order
    // Ctrl, Shift, Alt.
    const std::pair<KeyBinding, std::string> names[] = {
        {{0x74, 0}, "F5"},
        {{'A', key_modifier_ctrl}, "Ctrl+A"},
        {{0x22, 0}, "PageDown"},
        {{0x5B, 0}, "0x5B"},
        {{0x63, key_modifier_shift | key_modifier_alt}, "Shift+Alt+NumPad3"},
        {{0, 0}, "none"},
        {{0x91, 7}, "Ctrl+Shift+Alt+ScrollLock"},
    };
    for (const auto& [binding, name] : names) {
        char text[key_binding_text_room];
        write_key_binding(binding, text);
        EXPECT_EQ(text, name);
    }
}

} // namespace
