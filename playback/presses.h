// What counts as a press of a hot key or a pad chord, from what was queried
// at two looks in a row, and which action a press stands for. Pure: the
// binding makes the queries and keeps the state.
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
