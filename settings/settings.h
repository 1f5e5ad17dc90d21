// The module's settings: the values of "tunebridge.cfg", read once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/gain_values.h"

// The longest line the file may hold, in bytes, its line end not counted: a
// longer line is ignored whole.
inline constexpr std::size_t settings_line_most = 254;
// Room for one line's text: its characters and a zero.
inline constexpr std::size_t settings_line_room = settings_line_most + 1;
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
    bool unicode_titles = false;         // the title buffer gets Unicode, not the game's font codes
    bool id3v2 = false;                  // tags are read from ID3v2 as well as ID3v1
    bool tidy_titles = false;            // fields trimmed, ".mp3" dropped from file names
    bool shuffle_order = false;          // shuffle plays rounds, and F4 walks back through them
    KeyBinding key_next = {0x74, 0};     // VK_F5
    KeyBinding key_previous = {0x73, 0}; // VK_F4
    KeyBinding key_shuffle = {0x72, 0};  // VK_F3
    KeyBinding key_title = {0, 0};       // shows the current title again; none
    KeyBinding key_reload = {0, 0};      // reads the settings file again; none
    KeyBinding key_rescan = {0, 0};      // builds the MP3 list again; none
    bool show_shuffle = false;           // the shuffle key shows "Shuffle on" or "Shuffle off"
    bool show_banner = true;             // the player's banner shows before the first title
    PadChord pad_next = 0;
    PadChord pad_previous = 0;
    PadChord pad_shuffle = 0;
    PadChord pad_title = 0;
    bool log = false;           // tunebridge.log is written beside the settings file
    bool subfolders = false;    // the list holds the files of the folders inside too
    bool library_cache = false; // unchanged files are not read again at a list build
    // How the two texts below are written: UTF-8 when their bytes are UTF-8
    // with a character past ASCII, else the system's ANSI code page (which
    // reads plain ASCII the same way). Each key's fields lie side by side.
    char title_format[settings_line_room] = {}; // meaningful once title_format_set
    bool title_format_set = false;              // titles follow title_format
    bool title_format_utf8 = false;
    char now_playing[settings_line_room] = {}; // the now-playing file; empty for none
    bool now_playing_utf8 = false;
    char now_playing_json[settings_line_room] = {}; // the now-playing JSON file; empty for none
    bool now_playing_json_utf8 = false;
    char cover_art[settings_line_room] = {}; // the playing track's picture; empty for none
    bool cover_art_utf8 = false;
    ReplayGainMode replay_gain = ReplayGainMode::off;
    std::int32_t replay_gain_preamp = default_preamp; // hundredths of a decibel
    bool resume = false; // the MP3 station starts where the last game left it
    KeyBinding key_volume_up = {0, 0};      // the station 2 dB louder; none
    KeyBinding key_volume_down = {0, 0};    // 2 dB quieter, silent below -30 dB; none
    KeyBinding key_next_album = {0, 0};     // the first track of the next album; none
    KeyBinding key_previous_album = {0, 0}; // of the album before; none
    PadChord pad_next_album = 0;
    PadChord pad_previous_album = 0;
};

// The numbers that give a readable title: outside them a value keeps the
// setting's value. pos_y is whole; font_size 0 stands for the game's own
// size. The layout's middle value, 2 x font_size - 0.2, stays above zero
// with room to spare at the smallest size.
inline constexpr int pos_y_least = -5;
inline constexpr int pos_y_most = 11;
inline constexpr float font_size_least = 0.2f;
inline constexpr float font_size_most = 2.5f;

inline constexpr Settings default_settings = {};

// The one record the whole module reads; shuffle is toggled at run time.
extern Settings settings;

// Why a line of the file could not be used, or not all of it.
enum class LineProblem : std::uint8_t {
    none,             // used, or a comment, a blank line or a folder of "default"
    no_such_setting,  // the key is none of the known keys
    no_value,         // a known key with nothing but blanks after it
    not_a_key_name,   // a key value that names no key
    not_a_pad_chord,  // a pad value that is not one to three button names
    words_not_joined, // a key or pad value of words with no "+" between them
    not_on_or_off,    // a switch value that is neither on nor off
    not_a_number,     // a number value that does not start with one
    out_of_range,     // a number too large to read, or outside its range
    text_after_quote, // the value was used; text after its closing quote was not
    section_header,   // "[name]", as other programs' files have: skipped
    not_a_gain_mode,  // a replay_gain value that is none of off, track and album
    not_a_preamp,     // a replay_gain_preamp value that is no decibels within -15..+15
    too_long,         // longer than settings_line_most: ignored whole
    holds_nul,        // a zero byte in the line, which the log shows as "?": ignored whole
};

// Room for a key or pad binding as the log writes it
// ("Ctrl+Shift+Alt+ScrollLock", "DPadRight+DPadLeft+DPadDown"), and for a
// number.
inline constexpr std::size_t key_binding_text_room = 32;

struct LineVerdict {
    LineProblem problem = LineProblem::none;
    const char* key = nullptr;     // the known key of the line, for a problem with its value
    const char* closest = nullptr; // a known key within two letters of an unknown one, or null
    // What a key or pad value that is none most likely meant, as the log
    // writes it; empty for nothing.
    char suggestion[key_binding_text_room] = {};
    char kept[key_binding_text_room] = {}; // the value the key keeps, as the log writes it
    // Where the line holds the value the problem is about (without its
    // quotes), or the text after the closing quote.
    std::size_t value_at = 0;
    std::size_t value_length = 0;
};
static_assert(decibels_text_room <= key_binding_text_room, "a kept preamp fits the verdict");

// Applies one line as read from the file (zero-terminated, its line end
// still part of it) to s; a line the grammar does not accept changes nothing,
// and the verdict says why it was of no use.
// - The key runs to the first blank or "="; the value follows the blanks, an
//   "=" and blanks after it. A line "[name]" is a section header.
// - A value in double quotes loses them; after the closing quote a "#"
//   starts a comment, and anything else is not read. Unquoted, a value ends
//   at a "#" after a blank, a folder or a text as much as any other: one
//   that holds " #" is written in quotes.
LineVerdict apply_settings_line(Settings& s, const char* line);

// The keys of the file, each by its place among the known keys, and a set
// of them as a bit for each place.
inline constexpr std::size_t setting_key_count = 37;
using SettingKeys = std::uint64_t;
static_assert(setting_key_count < 64,
              "a set of keys has a bit for each, and the set of all of them fits");

const char* setting_key_name(std::size_t place);

// The known key a line names, by its place, whether its value can be used
// or not; setting_key_count for a line that names none (a comment, a blank
// line, a section header, an unknown key). Of a line too long to read, its
// start counts.
std::size_t line_setting_key(const char* line);

// The key at place back at its value in defaults (default_settings, or the
// module's copy of the record before the file was read), every field it
// sets.
void reset_setting(Settings& s, std::size_t place, const Settings& defaults);

// Whether a new value of the key at place waits for the next start: the
// keys whose values the MP3 list is built with (directory, subfolders,
// library_cache, id3v2, shuffle, shuffle_order), the volume levelling, which
// start-up sets up, and resume, whose start-up read and whose writes belong
// to one game. The others take effect at once; log among them, which says
// whether a reload writes its part of the log.
bool waits_for_next_start(std::size_t place);

// A reload of the file, as if the game were starting with it, over the
// running settings, so that a line that cannot be used keeps the running
// value:
// 1. reload_base, over a copy of the running settings: the folder starts
//    from its default, since a "default" line leaves an earlier folder as
//    it was;
// 2. the file's lines applied to it, noting the keys they name;
// 3. settle_reloaded_settings: the keys the file does not name go back to
//    their defaults (reset_settings_not_named); it returns, of the keys
//    that wait for the next start, those whose value now differs from
//    started (the file as read at start-up), for the log
//    (describe_waiting_setting);
// 4. keep_waiting_settings: those keys keep their running values, once the
//    log has named the new ones.
void reload_base(Settings& s, const Settings& defaults);
void reset_settings_not_named(Settings& s, SettingKeys named, const Settings& defaults);
SettingKeys settle_reloaded_settings(Settings& s, SettingKeys named, const Settings& defaults,
                                     const Settings& started);
void keep_waiting_settings(Settings& s, const Settings& running);

// The log's note of a new value that waits for the next start, for example
// id3v2 on takes effect at the next start
// directory "D:\Music\" takes effect at the next start
// The folder's bytes are copied as they are. Returns the length written.
std::size_t describe_waiting_setting(const Settings& s, std::size_t place, char* out,
                                     std::size_t room);

// A line that could not be used, as the reader hands it back.
struct SettingsIssue {
    unsigned line_number; // from 1
    const char* line;     // as read, its line end included; a long line's start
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

// How the file's bytes are read: still unknown at its start, bytes as they
// are, or UTF-16, which is read as UTF-8.
enum class SettingsEncoding : std::uint8_t { unknown, bytes, utf16le, utf16be };

// Splits the file's bytes into lines as a text-mode read does (CR LF is one
// LF, a lone CR stays, 0x1A ends the file) and applies each line to target
// as it completes; each line that could not be used goes to the sink, when
// there is one. A UTF-8 byte-order mark at the start is skipped. After a
// UTF-16 one (FF FE or FE FF), or when the first four bytes alternate with
// zeros (UTF-16 without a mark, little-endian when the zeros come second),
// the file is turned into UTF-8 first, a lone surrogate becoming U+FFFD. A
// line longer than settings_line_most is ignored, up to its line end, and so
// is a line that holds a zero byte (or a U+0000); of the section headers
// only the first is handed on. Feed the file in pieces of any size, then
// finish once.
struct SettingsReader {
    Settings* target;
    SettingsIssueSink sink;
    void* sink_context;
    char line[settings_line_room + 1]; // and the line end
    std::size_t length;
    unsigned line_number;
    SettingsEncoding encoding;
    // The file's first bytes, while they may be a byte-order mark or the
    // start of UTF-16 without one.
    std::uint8_t held[4];
    std::uint8_t held_count;
    std::uint8_t unit_byte; // the first byte of a UTF-16 unit
    bool unit_byte_held;
    std::uint16_t high_surrogate; // waiting for its low half; 0 for none
    bool pending_cr;
    bool too_long;    // the line went past settings_line_most: skipped to its end
    bool holds_nul;   // the line holds a zero byte: not applied
    bool header_seen; // a section header was handed on
    bool ended;
    SettingKeys named; // the keys the lines so far named
};
SettingsReader start_settings_reader(Settings& target, SettingsIssueSink sink = nullptr,
                                     void* sink_context = nullptr);
void feed_settings_reader(SettingsReader& reader, const char* bytes, std::size_t count);
void finish_settings_reader(SettingsReader& reader);
// In place of finish_settings_reader, when the file goes on past the bytes
// fed: the line they end inside is not a line of the file, and is dropped
// (a CR LF cut in two included), unless a 0x1A ended the file before.
void cut_settings_reader(SettingsReader& reader);

// Whole-text convenience over the reader.
void apply_settings_text(Settings& s, const char* bytes, std::size_t count,
                         SettingsIssueSink sink = nullptr, void* sink_context = nullptr);

// Of the known keys, the one fewest letters away from the key (letters
// added, dropped, changed or two swapped; letter case aside), when it is
// within two; null otherwise.
const char* closest_setting_key(const char* key, std::size_t length);

// A value as the line holds it, from the first character after the key's
// separator to the line end. Quoted (a '"' first, and another after it):
// the text between the quotes; the closing quote is the first one followed
// by nothing but blanks or by a "#" comment, else the first one after the
// opening, and then what follows it is ignored. Unquoted: the rest of the
// line without the blanks at its ends, up to a "#" that starts the value or
// follows a blank; a "#" after any other character is the value's.
struct SettingValue {
    const char* text;
    std::size_t length;
    bool quoted;
    const char* ignored; // text after the closing quote that is not a comment
    std::size_t ignored_length;
};
SettingValue setting_value(const char* value);

// Makes folder[0, length) the directory of s, with a final "\" unless it
// ends in "\" or "/": the folder is put in front of each file name as it is.
// A folder too long for the room is cut, with room left for the separator.
void set_directory(Settings& s, const char* folder, std::size_t length);

// White space, sign and decimal digits, accumulated in 32 bits with wrap;
// no digits gives 0.
std::int32_t leading_integer(const char* text);
// White space, sign, digits, "." (or ",") fraction, exponent after e, E, d
// or D, rounded once to single precision; no number gives 0, and found (when
// given) says whether there was one.
float leading_decimal(const char* text, bool* found = nullptr);

// A key value: a key name (F1-F24, A-Z, 0-9, NumPad0-NumPad9, Insert,
// Delete, Home, End, PageUp, PageDown, Up, Down, Left, Right, Pause,
// ScrollLock; any letter case) or a virtual-key code 0x01-0xFE in one or two
// hex digits, behind any of "Ctrl+", "Shift+", "Alt+"; or "none". Blanks
// (space, tab, CR, LF) around the value and around each "+" do not count.
// False, with out unchanged, for anything else, words not joined by "+"
// among it.
bool parse_key_binding(const char* value, KeyBinding& out);

// A pad value: one to three button names joined by "+" (A, B, X, Y, LB, RB,
// LT, RT, Back, Start, LS, RS, DPadUp, DPadDown, DPadLeft, DPadRight; any
// letter case), or "none", blanks counting as for a key. False, with out
// unchanged, for anything else.
bool parse_pad_binding(const char* value, PadChord& out);

// For a key or pad value that is none, what it most likely meant, as the
// file would name it: each name of it that is no key, modifier or button
// within reach of one (as ClosestName finds it, by the names' lengths) taken
// for that one ("PgUp" PageUp, "Crtl+F12" Ctrl+F12, "Strat" Start). False,
// with out unchanged, where some name is within reach of none or the value
// is wrong in another way.
bool suggest_key_binding(const char* value, char (&out)[key_binding_text_room]);
bool suggest_pad_binding(const char* value, char (&out)[key_binding_text_room]);

// Whether the words of a key or pad value are joined by "+" (blanks around
// a "+" and at the ends aside): "Ctrl + F5" is, "Back DPadRight" is not.
bool binding_words_joined(const char* value);

// Writes a pad binding as the file would name it: "Back+DPadRight", "none".
void write_pad_binding(PadChord chord, char (&out)[key_binding_text_room]);
// A path as the system's calls take it: in wide characters on Windows, so
// that a folder in any script can be named.
#ifdef _WIN32
using SettingsPathChar = wchar_t;
#else
using SettingsPathChar = char;
#endif

// The most of the settings file that is read, in bytes: a file of 10 MB
// takes a second or more, at start-up or inside one frame at a reload.
inline constexpr std::size_t settings_file_most = 1024 * 1024;

// What reading the settings file gave beside the settings.
struct SettingsFileRead {
    SettingKeys named = 0; // the keys its lines named
    // The file is longer than settings_file_most: only the lines that end
    // within its first settings_file_most bytes were read.
    bool cut = false;
};

// Reads the settings file at path into target, handing each line that could
// not be used to the sink. False when the file cannot be opened (nothing is
// read), or when reading it failed on the way (what was read is in target).
bool read_settings(const SettingsPathChar* path, Settings& target, SettingsFileRead& read,
                   SettingsIssueSink sink = nullptr, void* sink_context = nullptr);

// Writes a key binding as the file would name it: "F5", "Ctrl+A", "0x5B",
// "none".
void write_key_binding(const KeyBinding& binding, char (&out)[key_binding_text_room]);
