#include "playback/presses.h"

namespace {

unsigned count_bits(std::uint32_t bits) {
    unsigned count = 0;
    for (; bits != 0; bits &= bits - 1)
        ++count;
    return count;
}

} // namespace

bool is_key_press(bool down_at_last_look, std::uint16_t state) {
    if (down_at_last_look)
        return false;
    return (state & key_down_bit) != 0 || (state & key_pressed_bit) != 0;
}

std::uint8_t chosen_key_action(const KeyBindings& bindings, std::uint8_t code, std::uint8_t held) {
    std::uint8_t chosen = no_action;
    unsigned most = 0;
    for (std::uint8_t action = 0; action < action_count; ++action) {
        const KeyBinding& binding = bindings[action];
        if (binding.key == 0 || binding.key != code || (binding.modifiers & ~held) != 0)
            continue;
        const unsigned named = count_bits(binding.modifiers);
        if (chosen == no_action || named > most) {
            chosen = action;
            most = named;
        }
    }
    return chosen;
}

std::size_t key_codes_in_use(const KeyBindings& bindings, std::uint8_t (&codes)[action_count]) {
    std::size_t count = 0;
    for (const KeyBinding& binding : bindings) {
        if (binding.key == 0)
            continue;
        bool known = false;
        for (std::size_t i = 0; i < count; ++i)
            known = known || codes[i] == binding.key;
        if (!known)
            codes[count++] = binding.key;
    }
    return count;
}

std::uint32_t pad_buttons(std::uint16_t buttons, std::uint8_t left_trigger, std::uint8_t right_trigger) {
    std::uint32_t set = buttons;
    if (left_trigger > pad_trigger_threshold)
        set |= pad_left_trigger;
    if (right_trigger > pad_trigger_threshold)
        set |= pad_right_trigger;
    return set;
}

std::uint8_t completed_pad_action(const PadBindings& bindings, std::uint32_t before, std::uint32_t now) {
    std::uint8_t chosen = no_action;
    unsigned most = 0;
    for (std::uint8_t action = 0; action < action_count; ++action) {
        const PadChord chord = bindings[action];
        if (chord == 0 || (now & chord) != chord || (before & chord) == chord)
            continue;
        const unsigned buttons = count_bits(chord);
        if (chosen == no_action || buttons > most) {
            chosen = action;
            most = buttons;
        }
    }
    return chosen;
}
