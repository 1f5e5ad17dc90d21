/*
 * Turns key messages, queried key states and controller readings into presses, and picks the
 * action a press stands for. It keeps no state: callers own the KeyMessages and the earlier
 * readings. Window messages go through note_key_message, which records held keys and new presses;
 * the frame's poll reads these with was_pressed and held_modifiers, then calls start_next_look, or
 * the same press would act again in the next frame.
 */
#include "playback/presses.h"

namespace {

// Each round clears the lowest set bit: 6 (binary 110) becomes 4, then 0, which counts 2.
unsigned count_bits(std::uint32_t bits) {
    unsigned count = 0;
    for (; bits != 0; bits &= bits - 1)
        ++count;
    return count;
}

constexpr std::uint8_t vk_shift = 0x10;
constexpr std::uint8_t vk_control = 0x11;
constexpr std::uint8_t vk_menu = 0x12;
// VK_LSHIFT; VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU and VK_RMENU follow.
constexpr std::uint8_t vk_left_shift = 0xA0;
constexpr std::uintptr_t right_shift_scan_code = 0x36;
constexpr std::uintptr_t extended_key_bit = 1u << 24;

// The left or right key of a modifier, told by its scan code (Shift) or the
// extended-key bit (Ctrl, Alt); 0 for any other key.
std::uint8_t sided_modifier(std::uint8_t key, std::uintptr_t lparam) {
    if (key < vk_shift || key > vk_menu)
        return 0;
    const bool right = key == vk_shift ? (lparam >> 16 & 0xFF) == right_shift_scan_code
                                       : (lparam & extended_key_bit) != 0;
    // Right Ctrl: 0xA0 + 2 * (0x11 - 0x10) + 1 = 0xA3.
    return static_cast<std::uint8_t>(vk_left_shift + 2 * (key - vk_shift) + (right ? 1 : 0));
}

void note_down(KeyMessages& keys, std::uint8_t code, bool repeat) {
    // A repeat for a key not known to be down comes from one held since before the keyboard
    // arrived, so it marks the key down but is no press.
    if (!has_key(keys.down, code) && !repeat)
        set_key(keys.pressed, code, true);
    set_key(keys.down, code, true);
}

void note(KeyMessages& keys, std::uint8_t code, bool down, bool repeat) {
    if (down)
        note_down(keys, code, repeat);
    else
        set_key(keys.down, code, false);
}

} // namespace

// The pressed bit catches a key tapped and let go between two looks, which the down bit alone
// would miss.
bool is_key_press(bool down_at_last_look, std::uint16_t state) {
    if (down_at_last_look)
        return false;
    return (state & key_down_bit) != 0 || (state & key_pressed_bit) != 0;
}

void note_key_message(KeyMessages& keys, unsigned message, std::uintptr_t wparam,
                      std::uintptr_t lparam) {
    switch (message) {
    case message_set_focus:
        keys.has_keyboard = true;
        return;
    case message_activate_app:
        if (wparam != 0)
            return;
        [[fallthrough]];
    case message_kill_focus:
        // Releases now go to another window, so a key kept as down would stay stuck. The left flag
        // outlives the reset to tell the next poll.
        keys = {};
        keys.left = true;
        return;
    case message_key_down:
    case message_sys_key_down:
    case message_key_up:
    case message_sys_key_up:
        break;
    default:
        return;
    }
    // A key message proves the focus even when the focus message came before the procedure was
    // taken over.
    keys.has_keyboard = true;
    if (wparam > 0xFF)
        return;
    const auto key = static_cast<std::uint8_t>(wparam);
    const bool down = message == message_key_down || message == message_sys_key_down;
    const bool repeat = (lparam & key_repeat_bit) != 0;
    const std::uint8_t side = sided_modifier(key, lparam);
    if (side == 0) {
        note(keys, key, down, repeat);
        return;
    }
    note(keys, side, down, repeat);
    // The modifier itself is down while either of its two keys is.
    const auto left = static_cast<std::uint8_t>(side & ~1u);
    // Letting go of left Shift while right Shift is held keeps Shift down, without a second press.
    note(keys, key, has_key(keys.down, left) || has_key(keys.down, left + 1), repeat);
}

bool was_pressed(const KeyMessages& keys, std::uint8_t code) {
    return has_key(keys.pressed, code);
}

// Held keys stay in down, so holding one across looks gives no new press.
void start_next_look(KeyMessages& keys) {
    for (std::uint32_t& bits : keys.pressed)
        bits = 0;
    keys.left = false;
}

std::uint8_t held_modifiers(const KeyMessages& keys) {
    return static_cast<std::uint8_t>((has_key(keys.down, vk_control) ? key_modifier_ctrl : 0) |
                                     (has_key(keys.down, vk_shift) ? key_modifier_shift : 0) |
                                     (has_key(keys.down, vk_menu) ? key_modifier_alt : 0));
}

bool comes_in_key_messages(std::uint8_t code) {
    // VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2, VK_SNAPSHOT
    return code != 0x01 && code != 0x02 && (code < 0x04 || code > 0x06) && code != 0x2C;
}

// Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool is_frame_gap(std::uint32_t last_frame_ms, std::uint32_t now_ms) {
    return now_ms - last_frame_ms > frame_gap_ms;
}

std::uint8_t chosen_key_action(const KeyBindings& bindings, std::uint8_t code, std::uint8_t held) {
    std::uint8_t chosen = no_action;
    unsigned most = 0;
    for (std::uint8_t action = 0; action < action_count; ++action) {
        const KeyBinding& binding = bindings[action];
        // Extra held modifiers don't rule a binding out; a missing one does.
        if (binding.key == 0 || binding.key != code || (binding.modifiers & ~held) != 0)
            continue;
        const unsigned named = count_bits(binding.modifiers);
        // With F5 and Ctrl+F5 both bound and Ctrl held, the one naming more modifiers wins; a tie
        // goes to the lower action.
        if (chosen == no_action || named > most) {
            chosen = action;
            most = named;
        }
    }
    return chosen;
}

// Lists a shared key once, since a second query in the same look would find it already down and
// lose the press.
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
        // A chord acts only in the look that completes it, whatever order its buttons went down
        // in; holding it doesn't repeat the action.
        if (chord == 0 || (now & chord) != chord || (before & chord) == chord)
            continue;
        const unsigned buttons = count_bits(chord);
        // When one look completes both 0x1 and 0x3, the two-button chord wins.
        if (chosen == no_action || buttons > most) {
            chosen = action;
            most = buttons;
        }
    }
    return chosen;
}
