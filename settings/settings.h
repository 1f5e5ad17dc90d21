// The module's settings: the values of "tunebridge.cfg", read once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for one line as the file is read: 254 characters and a zero.
inline constexpr std::size_t settings_line_room = 255;
// Room for the folder text (a line cannot carry more than 241 characters).
inline constexpr std::size_t directory_room = 256;

// A hot key: a virtual-key code (0 for none) and the modifiers that must be
// held with it.
struct KeyBinding {
    std::uint8_t key;
    std::uint8_t modifiers; // key_modifier_* bits
};
inline constexpr std::uint8_t key_modifier_ctrl = 1;
inline constexpr std::uint8_t key_modifier_shift = 2;
inline constexpr std::uint8_t key_modifier_alt = 4;

// Every field has its value before the file is read beside it, so that a
// field added anywhere brings its own default.
struct Settings {
    char directory[directory_room] = {}; // meaningful once directory_set
    bool directory_set = false;
    bool shuffle = false;
    bool show_always = false;
    float pos_y = 2.0f;
    float font_size = 0.6f;
    bool unicode_titles = false; // the title buffer gets Unicode, not the game's font codes
    bool id3v2 = false;          // tags are read from ID3v2 as well as ID3v1
    bool tidy_titles = false;    // fields trimmed, ".mp3" dropped from file names
    bool shuffle_order = false;  // shuffle plays rounds, and F4 walks back through them
    KeyBinding key_next = {0x74, 0};     // VK_F5
    KeyBinding key_previous = {0x73, 0}; // VK_F4
    KeyBinding key_shuffle = {0x72, 0};  // VK_F3
    KeyBinding key_title = {0, 0};       // shows the current title again; none
    char title_format[settings_line_room] = {}; // meaningful once title_format_set
    bool title_format_set = false;              // titles follow title_format
    char now_playing[settings_line_room] = {};  // the now-playing file; empty for none
};

inline constexpr Settings default_settings = {};

// The one record the whole module reads; shuffle is toggled at run time.
extern Settings settings;

// Applies one line as read from the file (zero-terminated, its line end
// still part of it) to s; a line the grammar does not accept changes nothing.
void apply_settings_line(Settings& s, const char* line);

// Splits the file's bytes into lines as a text-mode read into a buffer of
// settings_line_room characters does (CR LF is one LF, a lone CR stays,
// 0x1A ends the file, a longer line goes on as the next one) and applies each
// line to target as it completes. Feed the file in pieces of any size, then
// finish once.
struct SettingsReader {
    Settings* target;
    char line[settings_line_room];
    std::size_t length;
    bool pending_cr;
    bool ended;
};
SettingsReader start_settings_reader(Settings& target);
void feed_settings_reader(SettingsReader& reader, const char* bytes, std::size_t count);
void finish_settings_reader(SettingsReader& reader);

// Whole-text convenience over the reader.
void apply_settings_text(Settings& s, const char* bytes, std::size_t count);

// A value that is a text (a folder, a format): without its line end and the
// spaces and tabs before and after it, then without one pair of double
// quotes around it. Points begin at the text and returns its length.
std::size_t text_value(const char* value, const char*& begin);

// White space, sign and decimal digits, accumulated in 32 bits with wrap;
// no digits gives 0.
std::int32_t leading_integer(const char* text);
// White space, sign, digits, "." fraction, exponent after e, E, d or D,
// rounded once to single precision; no number gives 0.
float leading_decimal(const char* text);

// A key value: its first word (up to a space, tab, CR or LF) is a key name
// (F1-F24, A-Z, 0-9, NumPad0-NumPad9, Insert, Delete, Home, End, PageUp,
// PageDown, Up, Down, Left, Right, Pause, ScrollLock; any letter case) or a
// virtual-key code 0x01-0xFE in one or two hex digits, behind any of "Ctrl+",
// "Shift+", "Alt+"; or "none". False, with out unchanged, for anything else.
bool parse_key_binding(const char* value, KeyBinding& out);

// Reads "tunebridge.cfg" from the current directory into settings; a
// missing file leaves every value as it is.
void read_settings();
