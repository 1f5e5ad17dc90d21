// The module's settings: the values of "tunebridge.cfg", read once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for one line as the file is read: 254 characters and a zero.
inline constexpr std::size_t settings_line_room = 255;
// Room for the folder text (a line cannot carry more than 241 characters).
inline constexpr std::size_t directory_room = 256;

struct Settings {
    char directory[directory_room]; // meaningful once directory_set
    bool directory_set;
    bool shuffle;
    bool show_always;
    float pos_y;
    float font_size;
};

// Values before the file is read.
inline constexpr Settings default_settings = {{}, false, false, false, 2.0f, 0.6f};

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

// White space, sign and decimal digits, accumulated in 32 bits with wrap;
// no digits gives 0.
std::int32_t leading_integer(const char* text);
// White space, sign, digits, "." fraction, exponent after e, E, d or D;
// no number gives 0.
double leading_decimal(const char* text);

// Reads "tunebridge.cfg" from the current directory into settings; a
// missing file leaves every value as it is.
void read_settings();
