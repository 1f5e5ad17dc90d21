/*
 * Turns the text of a key setting into a virtual-key code with modifier bits, writes such a
 * binding back as text, and offers a corrected spelling for a mistyped one. Parsing and suggesting
 * both squeeze the value into one word with join_binding_words, take the modifiers off its front
 * and look up the rest with key_code. Parsing accepts known names alone, while suggesting also
 * asks ClosestName and passes the mended binding to write_key_binding. Key code 0 stands for no
 * key throughout, and a parse or suggestion that returns false leaves its output as it was.
 */
#include "settings/settings.h"

#include <cstring>

#include "settings/ascii.h"
#include "settings/binding_words.h"
#include "settings/closest_name.h"
#include "text/format.h"

namespace {

int hex_digit_value(char c) {
    if (is_digit(c))
        return c - '0';
    const char folded = fold_ascii(c);
    if (folded >= 'a' && folded <= 'f')
        return folded - 'a' + 10;
    return -1;
}

struct NamedKey {
    const char* name;    // as the file may write it, in lower case
    const char* written; // as the log writes it
    std::uint8_t code;
};

constexpr NamedKey named_keys[] = {
    {"insert", "Insert", 0x2D},   {"delete", "Delete", 0x2E},   {"home", "Home", 0x24},
    {"end", "End", 0x23},         {"pageup", "PageUp", 0x21},   {"pagedown", "PageDown", 0x22},
    {"up", "Up", 0x26},           {"down", "Down", 0x28},       {"left", "Left", 0x25},
    {"right", "Right", 0x27},     {"pause", "Pause", 0x13},     {"scrolllock", "ScrollLock", 0x91},
    {"numpad0", "NumPad0", 0x60}, {"numpad1", "NumPad1", 0x61}, {"numpad2", "NumPad2", 0x62},
    {"numpad3", "NumPad3", 0x63}, {"numpad4", "NumPad4", 0x64}, {"numpad5", "NumPad5", 0x65},
    {"numpad6", "NumPad6", 0x66}, {"numpad7", "NumPad7", 0x67}, {"numpad8", "NumPad8", 0x68},
    {"numpad9", "NumPad9", 0x69},
};

struct Modifier {
    const char* name; // in lower case, without the "+" that follows it
    const char* written;
    std::uint8_t bit;
};

// write_key_binding follows this order, so "Alt+Ctrl+A" is written back as "Ctrl+Alt+A".
constexpr Modifier modifiers[] = {
    {"ctrl", "Ctrl+", key_modifier_ctrl},
    {"shift", "Shift+", key_modifier_shift},
    {"alt", "Alt+", key_modifier_alt},
};

// The modifier a word names; null for none.
const Modifier* named_modifier(const char* word, std::size_t length) {
    for (const Modifier& modifier : modifiers) {
        if (equals_folded(word, length, modifier.name))
            return &modifier;
    }
    return nullptr;
}

constexpr std::uint8_t vk_f1 = 0x70;
constexpr unsigned function_keys = 24;

// F1 to F24, written without leading zeros.
std::uint8_t function_key(const char* name, std::size_t length) {
    // The length is tested first so that name[1] exists; refusing a zero there turns away both
    // "F0" and "F01".
    if ((length != 2 && length != 3) || fold_ascii(name[0]) != 'f' || name[1] == '0')
        return 0;
    unsigned number = 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_digit(name[i]))
            return 0;
        number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    if (number > function_keys)
        return 0;
    // "F24" gives 0x70 + 24 - 1 = 0x87.
    return static_cast<std::uint8_t>(vk_f1 + number - 1);
}

// "0x" and one or two hex digits: a code from 0x01 to 0xFE. Longer forms
// such as 0x001 are refused rather than read, since no key code needs them.
std::uint8_t written_key_code(const char* name, std::size_t length) {
    if ((length != 3 && length != 4) || name[0] != '0' || fold_ascii(name[1]) != 'x')
        return 0;
    int code = 0;
    for (std::size_t i = 2; i < length; ++i) {
        const int digit = hex_digit_value(name[i]);
        if (digit < 0)
            return 0;
        // "0x2D" gives 2 * 16 + 13 = 45; "0x00" ends as 0, which callers read as a refusal.
        code = code * 16 + digit;
    }
    // 0 would mean no key, and 0xFF is no virtual key.
    if (code == 0xFF)
        return 0;
    return static_cast<std::uint8_t>(code);
}

// The virtual-key code a key name stands for; 0 for no key name.
std::uint8_t key_code(const char* name, std::size_t length) {
    // A letter or digit key has its upper-case ASCII code as virtual-key code. "F" alone is
    // therefore the letter key and never reaches function_key.
    if (length == 1) {
        const char c = fold_ascii(name[0]);
        if (c >= 'a' && c <= 'z')
            return static_cast<std::uint8_t>(c - 'a' + 'A');
        if (is_digit(c))
            return static_cast<std::uint8_t>(c);
        return 0;
    }
    if (const std::uint8_t code = function_key(name, length))
        return code;
    if (const std::uint8_t code = written_key_code(name, length))
        return code;
    for (const NamedKey& key : named_keys) {
        if (equals_folded(name, length, key.name))
            return key.code;
    }
    return 0;
}

} // namespace

bool binding_words_joined(const char* value) {
    char word[binding_word_room];
    // A joined word is always shorter than the room, because its zero needs a place too; the full
    // room is the sign of failure.
    return join_binding_words(value, word, sizeof word) < sizeof word;
}

bool parse_key_binding(const char* value, KeyBinding& out) {
    char word[binding_word_room];
    const std::size_t word_length = join_binding_words(value, word, sizeof word);
    if (word_length == sizeof word)
        return false;
    const char* end = word + word_length;

    const char* name = word;
    std::uint8_t held = 0;
    // Passes repeat until one takes nothing off, so modifiers may stand in any order: in
    // "Shift+Ctrl+F5" the first pass takes Shift, the second Ctrl, and the third ends the loop. A
    // repeated modifier just sets its bit again.
    for (bool found = true; found;) {
        found = false;
        for (const Modifier& modifier : modifiers) {
            const std::size_t room = static_cast<std::size_t>(end - name);
            const std::size_t length = std::strlen(modifier.name);
            // A modifier counts only with a "+" behind it. "Ctrl" alone stays as the key's name,
            // which key_code does not know, so the value is refused.
            if (starts_folded(name, room, modifier.name) && room > length && name[length] == '+') {
                held |= modifier.bit;
                name += length + 1;
                found = true;
            }
        }
    }

    const std::size_t length = static_cast<std::size_t>(end - name);
    // "none" switches the key off, so a modifier in front of it means nothing
    // and is taken for a mistake.
    if (held == 0 && equals_folded(name, length, "none")) {
        out = KeyBinding{0, 0};
        return true;
    }
    const std::uint8_t key = key_code(name, length);
    if (key == 0)
        return false;
    out = KeyBinding{key, held};
    return true;
}

// Reads the value like parse_key_binding but replaces each unknown part by its closest known name:
// "Ctlr+Ende" is one step off in both parts and yields "Ctrl+End". One part with nothing near it
// ends the attempt.
bool suggest_key_binding(const char* value, char (&out)[key_binding_text_room]) {
    char word[binding_word_room];
    const std::size_t word_length = join_binding_words(value, word, sizeof word);
    if (word_length == sizeof word)
        return false;
    const char* const end = word + word_length;
    KeyBinding binding = {0, 0};
    bool mended = false;
    // Every part before the last "+" is a modifier.
    const char* part = word;
    for (const char* plus = part; plus != end; ++plus) {
        if (*plus != '+')
            continue;
        const std::size_t length = static_cast<std::size_t>(plus - part);
        const Modifier* modifier = named_modifier(part, length);
        if (modifier == nullptr) {
            ClosestName closest(part, length, NameReach::by_length);
            for (const Modifier& known : modifiers)
                closest.consider(known.name);
            if (closest.best() == nullptr)
                return false;
            modifier = named_modifier(closest.best(), std::strlen(closest.best()));
            mended = true;
        }
        binding.modifiers |= modifier->bit;
        part = plus + 1;
    }
    const std::size_t length = static_cast<std::size_t>(end - part);
    binding.key = key_code(part, length);
    // "none" or a modifier where the key goes was meant as it stands.
    if (binding.key == 0 && !equals_folded(part, length, "none") &&
        named_modifier(part, length) == nullptr) {
        ClosestName closest(part, length, NameReach::by_length);
        // Letters, function keys and hex codes are no candidates, so "F25" gets no suggestion.
        for (const NamedKey& key : named_keys)
            closest.consider(key.name);
        // Considered last, so "nome", one step from both "home" and "none", still gives Home.
        // Behind a modifier "none" is left out, as parse_key_binding would refuse it there.
        if (binding.modifiers == 0)
            closest.consider("none");
        if (closest.best() == nullptr)
            return false;
        binding.key = key_code(closest.best(), std::strlen(closest.best()));
        mended = true;
    }
    // Without a mended part there is nothing to suggest. Modifiers without a key, as in
    // "Ctlr+None", are dropped too, since write_key_binding would turn them into a plain "none".
    if (!mended || (binding.key == 0 && binding.modifiers != 0))
        return false;
    write_key_binding(binding, out);
    return true;
}

// The longest text from the tables, "Ctrl+Shift+Alt+ScrollLock", takes 25 characters and a zero.
void write_key_binding(const KeyBinding& binding, char (&out)[key_binding_text_room]) {
    if (binding.key == 0) {
        std::strcpy(out, "none");
        return;
    }
    out[0] = '\0';
    for (const Modifier& modifier : modifiers) {
        if (binding.modifiers & modifier.bit)
            std::strcat(out, modifier.written);
    }
    char* name = out + std::strlen(out);
    const std::uint8_t code = binding.key;
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
        name[0] = static_cast<char>(code);
        name[1] = '\0';
    } else if (code >= vk_f1 && code < vk_f1 + function_keys) {
        format_text(name, 4, "F%u", static_cast<unsigned>(code - vk_f1 + 1));
    } else {
        // The hex form is the fallback, overwritten when the table has a name for the code: 0x2D
        // becomes "Insert", while 0x20 stays "0x20".
        format_text(name, 5, "0x%02X", static_cast<unsigned>(code));
        for (const NamedKey& key : named_keys) {
            if (key.code == code)
                std::strcpy(name, key.written);
        }
    }
}
