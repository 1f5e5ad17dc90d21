// What counts as a press of a hot key or a pad chord, from what the game's
// window was told or from what was queried at two looks in a row, and which
// action a press stands for. Pure: the binding makes the queries and keeps
// the state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/settings.h"

// The actions in the order they act: at most one a frame, the first pending.
enum Action : std::uint8_t {
    action_next,
    action_previous,
    action_shuffle,
    action_title,
    action_reload
};
inline constexpr std::size_t action_count = 5;
inline constexpr std::uint8_t no_action = 0xFF;

// GetAsyncKeyState's bits: down now, and pressed since the last query.
inline constexpr std::uint16_t key_down_bit = 0x8000;
inline constexpr std::uint16_t key_pressed_bit = 0x0001;

// A key goes down: down now and up at the last look, or a tap shorter than
// a frame (up at both looks, pressed since the last query). A held key,
// however often the keyboard repeats it, is no new press.
bool is_key_press(bool down_at_last_look, std::uint16_t state);

// The messages the keys come from, by Windows' numbers.
inline constexpr unsigned message_set_focus = 0x0007;    // WM_SETFOCUS
inline constexpr unsigned message_kill_focus = 0x0008;   // WM_KILLFOCUS
inline constexpr unsigned message_activate_app = 0x001C; // WM_ACTIVATEAPP; wParam 0: leaving
inline constexpr unsigned message_key_down = 0x0100;     // WM_KEYDOWN
inline constexpr unsigned message_key_up = 0x0101;       // WM_KEYUP
inline constexpr unsigned message_sys_key_down = 0x0104; // WM_SYSKEYDOWN: with Alt held, and F10
inline constexpr unsigned message_sys_key_up = 0x0105;   // WM_SYSKEYUP
// lParam of a key-down: the key was down before it, the keyboard repeating it.
inline constexpr std::uintptr_t key_repeat_bit = 1u << 30;

// A set of virtual-key codes, a bit a code.
using KeyBits = std::uint32_t[256 / 32];

inline bool has_key(const KeyBits& bits, std::uint8_t code) {
    return (bits[code / 32] >> (code % 32) & 1) != 0;
}

inline void set_key(KeyBits& bits, std::uint8_t code, bool on) {
    const std::uint32_t bit = 1u << (code % 32);
    bits[code / 32] = on ? bits[code / 32] | bit : bits[code / 32] & ~bit;
}

// What the game's window has been told of the keys.
struct KeyMessages {
    KeyBits down;      // down now
    KeyBits pressed;   // went down since the last look
    bool has_keyboard; // the window has the keyboard focus
    bool left;         // the keyboard went elsewhere since the last look
};

// Notes one message to the game's window. The first down of a key is a
// press; a down while the key is known down, or with the repeat bit, is the
// keyboard repeating it. Ctrl, Shift and Alt count both as themselves and
// as their left or right key, as GetAsyncKeyState tells them. Keys reach
// the window only while it has the keyboard, so a key message says it has
// it, as WM_SETFOCUS does; leaving (WM_KILLFOCUS, WM_ACTIVATEAPP 0) forgets
// every key, since their ups go elsewhere. Any other message changes
// nothing.
void note_key_message(KeyMessages& keys, unsigned message, std::uintptr_t wparam,
                      std::uintptr_t lparam);

// Whether code went down since the last look.
bool was_pressed(const KeyMessages& keys, std::uint8_t code);

// A look is over: the presses and the leaving it saw are forgotten.
void start_next_look(KeyMessages& keys);

// Ctrl, Shift and Alt known down now, as key_modifier_* bits.
std::uint8_t held_modifiers(const KeyMessages& keys);

// False for the codes no key message carries, which are queried instead:
// the mouse buttons, and Print Screen, whose down Windows keeps to itself.
bool comes_in_key_messages(std::uint8_t code);

// The game may stop calling its frame while it is away (another program in
// front, a menu, a loading screen), so that no frame sees the absence: a
// frame more than this after the one before only looks.
inline constexpr std::uint32_t frame_gap_ms = 250;
bool is_frame_gap(std::uint32_t last_frame_ms, std::uint32_t now_ms);

// The bindings of the actions, in action order.
using KeyBindings = KeyBinding[action_count];

// The action that a press of code stands for while the modifiers in held
// are down: of the bindings on code whose modifiers are all held, the one
// naming the most; at a tie the first. no_action when none matches.
std::uint8_t chosen_key_action(const KeyBindings& bindings, std::uint8_t code, std::uint8_t held);

// The distinct key codes of the bindings (none left out), in action order;
// returns how many.
std::size_t key_codes_in_use(const KeyBindings& bindings, std::uint8_t (&codes)[action_count]);

// A pad's buttons as one set: XInput's wButtons bits, with the triggers
// above XInput's threshold as two bits of their own.
inline constexpr std::uint32_t pad_left_trigger = 0x10000;
inline constexpr std::uint32_t pad_right_trigger = 0x20000;
inline constexpr std::uint8_t pad_trigger_threshold = 30;
std::uint32_t pad_buttons(std::uint16_t buttons, std::uint8_t left_trigger, std::uint8_t right_trigger);

using PadBindings = PadChord[action_count];

// The action whose chord the change from before to now completed: all its
// buttons down now and not all at the last look. Of several, the chord with
// the most buttons; at a tie the first. no_action when none.
std::uint8_t completed_pad_action(const PadBindings& bindings, std::uint32_t before, std::uint32_t now);
