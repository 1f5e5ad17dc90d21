// The module's settings: the values of "tunebridge.cfg", read once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/gain_values.h"

// Room for one line as the file is read: 254 characters and a zero.
inline constexpr std::size_t settings_line_room = 255;
// Room for the folder text (a line cannot carry more than 244 characters,
// and a final backslash may be added).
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

// A pad chord: XInput's button bits, the triggers as two bits above them
// (playback/presses.h); 0 for none.
using PadChord = std::uint32_t;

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
    bool show_shuffle = false;           // the shuffle key shows "Shuffle on" or "Shuffle off"
    PadChord pad_next = 0;
    PadChord pad_previous = 0;
    PadChord pad_shuffle = 0;
    PadChord pad_title = 0;
    bool log = false;                    // tunebridge.log is written beside the settings file
    bool subfolders = false;             // the list holds the files of the folders inside too
    char title_format[settings_line_room] = {}; // meaningful once title_format_set
    bool title_format_set = false;              // titles follow title_format
    char now_playing[settings_line_room] = {};  // the now-playing file; empty for none
    ReplayGainMode replay_gain = ReplayGainMode::off;
    std::int32_t replay_gain_preamp = default_preamp; // hundredths of a decibel
};

inline constexpr Settings default_settings = {};

// The one record the whole module reads; shuffle is toggled at run time.
extern Settings settings;

// Why a line of the file could not be used.
enum class LineProblem : std::uint8_t {
    none,            // used, or a comment, a blank line or a folder of "default"
    no_such_setting, // the key is none of the known keys
    no_value,        // a known key with nothing after it
    not_a_key_name,  // a key value that names no key
    not_a_pad_chord, // a pad value that is not one to three button names
    not_on_or_off,   // a switch value that is neither on nor off
    not_a_gain_mode, // a replay_gain value that is none of off, track and album
    not_a_preamp,    // a replay_gain_preamp value that is no decibels within -15..+15
    cut,             // longer than a line may be; the rest is read as the next line
};

// Room for a key or pad binding as the log writes it
// ("Ctrl+Shift+Alt+ScrollLock", "DPadRight+DPadLeft+DPadDown").
inline constexpr std::size_t key_binding_text_room = 32;

struct LineVerdict {
    LineProblem problem = LineProblem::none;
    const char* key = nullptr;     // the known key of the line, for a problem with its value
    const char* closest = nullptr; // a known key within two letters of an unknown one, or null
    char kept[key_binding_text_room] = {}; // the value the key keeps, as the log writes it
};
static_assert(decibels_text_room <= key_binding_text_room, "a kept preamp fits the verdict");

// Applies one line as read from the file (zero-terminated, its line end
// still part of it) to s; a line the grammar does not accept changes nothing,
// and the verdict says why it was of no use.
LineVerdict apply_settings_line(Settings& s, const char* line);

// A line that could not be used, as the reader hands it back.
struct SettingsIssue {
    unsigned line_number; // from 1; the rest of a cut line keeps its number
    const char* line;     // as read, its line end included
    LineVerdict verdict;
};
using SettingsIssueSink = void (*)(void* context, const SettingsIssue& issue);

// The log names the first lines that could not be used one by one, and
// counts the rest.
inline constexpr unsigned settings_issues_named = 40;
// Whether the issue numbered number (from 1) is named.
constexpr bool is_named_settings_issue(unsigned number) {
    return number <= settings_issues_named;
}
// How many of count issues are only counted.
constexpr unsigned unnamed_settings_issues(unsigned count) {
    return count > settings_issues_named ? count - settings_issues_named : 0;
}

// The log's words for an issue, for example
// line 4: "shufle 1": no such setting (did you mean shuffle?)
// The line's own bytes are copied as they are. Returns the length written.
std::size_t describe_settings_issue(const SettingsIssue& issue, char* out, std::size_t room);

// Splits the file's bytes into lines as a text-mode read into a buffer of
// settings_line_room characters does (CR LF is one LF, a lone CR stays,
// 0x1A ends the file, a longer line goes on as the next one), after a UTF-8
// byte-order mark at its start, and applies each line to target as it
// completes; each line that could not be used goes to the sink, when there is
// one. Feed the file in pieces of any size, then finish once.
struct SettingsReader {
    Settings* target;
    SettingsIssueSink sink;
    void* sink_context;
    char line[settings_line_room];
    std::size_t length;
    unsigned line_number;
    std::uint8_t mark_bytes; // of the byte-order mark, matched so far
    bool past_mark;
    bool pending_cr;
    bool ended;
};
SettingsReader start_settings_reader(Settings& target, SettingsIssueSink sink = nullptr,
                                     void* sink_context = nullptr);
void feed_settings_reader(SettingsReader& reader, const char* bytes, std::size_t count);
void finish_settings_reader(SettingsReader& reader);

// Whole-text convenience over the reader.
void apply_settings_text(Settings& s, const char* bytes, std::size_t count,
                         SettingsIssueSink sink = nullptr, void* sink_context = nullptr);

// A switch: a leading integer of 1, or on, true or yes turns it on; 0, off,
// false or no turns it off (any letter case); anything else changes nothing
// and is false.
bool apply_switch(bool& flag, const char* value);

// Of the known keys, the one fewest letters away from the key (letters
// added, dropped, changed or two swapped; letter case aside), when it is
// within two; null otherwise.
const char* closest_setting_key(const char* key, std::size_t length);

// A value that is a text (a folder, a format): without its line end and the
// spaces and tabs before and after it, then without one pair of double
// quotes around it. Points begin at the text and returns its length.
std::size_t text_value(const char* value, const char*& begin);

// Makes folder[0, length) the directory of s, with a final "\" unless it
// ends in "\" or "/": the folder is put in front of each file name as it is.
// A folder too long for the room is cut, with room left for the separator.
void set_directory(Settings& s, const char* folder, std::size_t length);

// White space, sign and decimal digits, accumulated in 32 bits with wrap;
// no digits gives 0.
std::int32_t leading_integer(const char* text);
// White space, sign, digits, "." (or ",") fraction, exponent after e, E, d
// or D, rounded once to single precision; no number gives 0.
float leading_decimal(const char* text);

// A key value: its first word (up to a space, tab, CR or LF) is a key name
// (F1-F24, A-Z, 0-9, NumPad0-NumPad9, Insert, Delete, Home, End, PageUp,
// PageDown, Up, Down, Left, Right, Pause, ScrollLock; any letter case) or a
// virtual-key code 0x01-0xFE in one or two hex digits, behind any of "Ctrl+",
// "Shift+", "Alt+"; or "none". False, with out unchanged, for anything else.
bool parse_key_binding(const char* value, KeyBinding& out);

// A pad value: its first word is one to three button names joined by "+"
// (A, B, X, Y, LB, RB, LT, RT, Back, Start, LS, RS, DPadUp, DPadDown,
// DPadLeft, DPadRight; any letter case), or "none". False, with out
// unchanged, for anything else.
bool parse_pad_binding(const char* value, PadChord& out);

// Writes a pad binding as the file would name it: "Back+DPadRight", "none".
void write_pad_binding(PadChord chord, char (&out)[key_binding_text_room]);
// Reads the settings file at path into settings, handing each line that
// could not be used to the sink; a missing file leaves every value as it is
// and gives false.
bool read_settings(const char* path, SettingsIssueSink sink = nullptr,
                   void* sink_context = nullptr);

// Writes a key binding as the file would name it: "F5", "Ctrl+A", "0x5B",
// "none".
void write_key_binding(const KeyBinding& binding, char (&out)[key_binding_text_room]);
