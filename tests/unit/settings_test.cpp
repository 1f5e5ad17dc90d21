/*
 * Checks the settings file on its way from bytes to a Settings record: how lines and values are
 * read, how numbers are rounded, what the log says of a line it cannot use, and how a reload is
 * merged into running settings. Most tests are tables whose text is applied to the defaults and
 * compared, field by field, with a record the test builds itself. The tests that feed a reader
 * directly start it on a record, hand it pieces and finish it, which must give the same as the
 * whole text at once. The file tests work in a temporary directory, and the reload tests compare
 * three records: the defaults, the settings at the start and those now running.
 */
#include "settings/settings.h"
#include "text/utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::string_literals;

// Copies the bytes of the float, which is a defined way to see them. Comparing bits tells 0 from
// -0 and shows a result that is off by the last place.
std::uint32_t bits_of(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Every field, the whole folder buffer included, and the numbers bit for bit.
void expect_same(const Settings& actual, const Settings& expected) {
    // The strings are built with the full length of the room, so bytes left over behind the
    // terminator count as a difference too.
    EXPECT_EQ(std::string(actual.directory, directory_room),
              std::string(expected.directory, directory_room));
    EXPECT_EQ(actual.directory_set, expected.directory_set);
    EXPECT_EQ(actual.shuffle, expected.shuffle);
    EXPECT_EQ(actual.show_always, expected.show_always);
    EXPECT_EQ(bits_of(actual.pos_y), bits_of(expected.pos_y)) << actual.pos_y;
    EXPECT_EQ(bits_of(actual.font_size), bits_of(expected.font_size)) << actual.font_size;
    EXPECT_EQ(actual.unicode_titles, expected.unicode_titles);
    EXPECT_EQ(actual.id3v2, expected.id3v2);
    EXPECT_EQ(actual.tidy_titles, expected.tidy_titles);
    EXPECT_EQ(actual.shuffle_order, expected.shuffle_order);
    EXPECT_EQ(actual.show_shuffle, expected.show_shuffle);
    EXPECT_EQ(actual.show_banner, expected.show_banner);
    EXPECT_EQ(actual.pad_next, expected.pad_next);
    EXPECT_EQ(actual.pad_previous, expected.pad_previous);
    EXPECT_EQ(actual.pad_shuffle, expected.pad_shuffle);
    EXPECT_EQ(actual.pad_title, expected.pad_title);
    EXPECT_EQ(actual.pad_next_album, expected.pad_next_album);
    EXPECT_EQ(actual.pad_previous_album, expected.pad_previous_album);
    EXPECT_EQ(actual.log, expected.log);
    EXPECT_EQ(actual.subfolders, expected.subfolders);
    EXPECT_STREQ(actual.title_format, expected.title_format);
    EXPECT_EQ(actual.title_format_set, expected.title_format_set);
    EXPECT_STREQ(actual.now_playing, expected.now_playing);
    EXPECT_EQ(actual.title_format_utf8, expected.title_format_utf8);
    EXPECT_EQ(actual.now_playing_utf8, expected.now_playing_utf8);
    EXPECT_STREQ(actual.now_playing_json, expected.now_playing_json);
    EXPECT_EQ(actual.now_playing_json_utf8, expected.now_playing_json_utf8);
    EXPECT_STREQ(actual.cover_art, expected.cover_art);
    EXPECT_EQ(actual.cover_art_utf8, expected.cover_art_utf8);
    EXPECT_EQ(actual.replay_gain, expected.replay_gain);
    EXPECT_EQ(actual.replay_gain_preamp, expected.replay_gain_preamp);
    EXPECT_EQ(actual.resume, expected.resume);
    // The bindings are gathered as pointers so that one loop can compare both halves of each. The
    // two lists must keep the same order, since a failure names only the place in them.
    const KeyBinding* actual_keys[] = {&actual.key_next,      &actual.key_previous,
                                       &actual.key_shuffle,   &actual.key_title,
                                       &actual.key_reload,    &actual.key_volume_up,
                                       &actual.key_volume_down, &actual.key_next_album,
                                       &actual.key_previous_album, &actual.key_rescan};
    const KeyBinding* expected_keys[] = {&expected.key_next,      &expected.key_previous,
                                         &expected.key_shuffle,   &expected.key_title,
                                         &expected.key_reload,    &expected.key_volume_up,
                                         &expected.key_volume_down, &expected.key_next_album,
                                         &expected.key_previous_album, &expected.key_rescan};
    for (std::size_t i = 0; i < std::size(actual_keys); ++i) {
        EXPECT_EQ(actual_keys[i]->key, expected_keys[i]->key) << "key " << i;
        EXPECT_EQ(actual_keys[i]->modifiers, expected_keys[i]->modifiers) << "key " << i;
    }
}

// The set of the known keys of these names.
SettingKeys keys(std::initializer_list<const char*> names) {
    SettingKeys set = 0;
    for (const char* name : names) {
        std::size_t place = 0;
        while (place < setting_key_count && std::strcmp(setting_key_name(place), name) != 0)
            ++place;
        EXPECT_LT(place, setting_key_count) << name;
        // The one is given the type of the set, because places run past 31 and a plain int would
        // be too narrow for the shift.
        set |= SettingKeys{1} << place;
    }
    return set;
}

// Applies the text to a fresh copy of the defaults. No callback is passed, so lines that cannot be
// used are simply without effect here; issues_of is the way to see them.
Settings read_text(const std::string& text) {
    Settings s = default_settings;
    apply_settings_text(s, text.data(), text.size());
    return s;
}

Settings with_directory(const std::string& folder) {
    Settings s = default_settings;
    // One byte more than the length takes the terminator along. The folder is stored just as
    // given, so the caller writes the final separator that the reader would add, and it must fit
    // directory_room.
    std::memcpy(s.directory, folder.c_str(), folder.size() + 1);
    s.directory_set = true;
    return s;
}

Settings with_shuffle() {
    Settings s = default_settings;
    s.shuffle = true;
    return s;
}

Settings with_show_always() {
    Settings s = default_settings;
    s.show_always = true;
    return s;
}

Settings with_pos_y(float v) {
    Settings s = default_settings;
    s.pos_y = v;
    return s;
}

Settings with_font_size(float v) {
    Settings s = default_settings;
    s.font_size = v;
    return s;
}

// The expected record is a whole Settings and not one value, so a line that changes some other
// field by mistake fails as well.
struct TextCase {
    const char* what;
    std::string text;
    Settings expected;
};

void check_cases(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        expect_same(read_text(c.text), c.expected);
    }
}

// A key ends at a blank and is compared whole and without regard to case: neither pos_yy nor pos_
// may pass for pos_y. Blanks may stand before the key and before the value. A key without a value,
// at the end of a line or of the file, changes nothing.
TEST(SettingsLine, Grammar) {
    check_cases({
        {"comment", "# shuffle 1\n", default_settings},
        {"leading spaces before the key", "   shuffle 1\n", with_shuffle()},
        {"a tab ends the key", "shuffle\t1\n", with_shuffle()},
        {"tabs before the key", "\t shuffle 1\n", with_shuffle()},
        {"upper case key", "SHUFFLE 1\n", with_shuffle()},
        {"mixed case key", "Show_Always 1\n", with_show_always()},
        {"key is compared in full", "pos_yy 5\n", default_settings},
        {"a prefix of a key is not the key", "pos_ 5\n", default_settings},
        {"key at the line end", "shuffle\n", default_settings},
        {"key at the end of the file", "shuffle", default_settings},
        {"nothing after the space", "pos_y ", default_settings},
        {"only a line end", "\n", default_settings},
        {"only spaces", "     \n", default_settings},
        {"spaces and tabs before the value", "shuffle \t 1\n", with_shuffle()},
        {"only blanks after the key", "pos_y \t \n", default_settings},
        {"empty folder", "directory \n", default_settings},
        {"unknown key", "volume 1\n", default_settings},
    });
}

// A value that starts with a number is judged by that number, cut to 32 bits: 4294967297 is 2^32 +
// 1, becomes 1 and switches on. Only 1 and 0 mean something, so 2 and -1 change nothing. A word
// must end where the switch word does, which is why onward is not on, while a remark after a blank
// does no harm.
TEST(SettingsLine, SwitchValues) {
    check_cases({
        {"1", "shuffle 1\n", with_shuffle()},
        {"01", "shuffle 01\n", with_shuffle()},
        {"1abc", "shuffle 1abc\n", with_shuffle()},
        {"+1", "show_always +1\n", with_show_always()},
        {"0", "shuffle 0\n", default_settings},
        {"on", "shuffle on\n", with_shuffle()},
        {"TRUE", "shuffle TRUE\n", with_shuffle()},
        {"Yes", "shuffle Yes\r\n", with_shuffle()},
        {"quoted on", "shuffle \"on\"\n", with_shuffle()},
        {"on and a remark", "shuffle on  (the radio mixes)\n", with_shuffle()},
        {"2", "show_always 2\n", default_settings},
        {"a word that is no switch", "show_always maybe\n", default_settings},
        {"a word that starts like one", "show_always onward\n", default_settings},
        {"-1", "show_always -1\n", default_settings},
        {"1 wrapped past 32 bits", "shuffle 4294967297\n", with_shuffle()},
    });
}

TEST(SettingsLine, EverySwitchFollowsTheSameRule) {
    // The members and the key names below are matched by place, so the two lists must keep the
    // same order and length. The names are in mixed case on purpose, as case must not matter.
    bool Settings::*const switches[] = {
        &Settings::shuffle, &Settings::show_always, &Settings::unicode_titles,
        &Settings::id3v2,   &Settings::tidy_titles, &Settings::shuffle_order,
        &Settings::log,     &Settings::subfolders};
    const char* const keys[] = {"shuffle",     "SHOW_ALWAYS",   "unicode_titles", "ID3V2",
                                "Tidy_Titles", "shuffle_order", "log",            "Subfolders"};
    for (int i = 0; i < 8; ++i) {
        const std::string key = keys[i];
        SCOPED_TRACE(key);
        EXPECT_TRUE(read_text(key + " 1\r\n").*switches[i]);
        EXPECT_TRUE(read_text(key + " 01abc\n").*switches[i]);
        EXPECT_TRUE(read_text(key + " on\n").*switches[i]);
        EXPECT_TRUE(read_text(key + "\t1\n").*switches[i]);
        EXPECT_FALSE(read_text(key + " 1\n" + key + " 0\n").*switches[i]) << "a later line wins";
        EXPECT_FALSE(read_text(key + " true\n" + key + " off\n").*switches[i]);
        EXPECT_FALSE(read_text(key + " yes\n" + key + " No\n").*switches[i]);
        // The value before it is 1, so the row tells no change from off: if 2 were read as off,
        // the switch would end up false.
        EXPECT_TRUE(read_text(key + " 1\n" + key + " 2\n").*switches[i])
            << "anything else changes nothing";
        EXPECT_TRUE(read_text(key + " 1\n" + key + " nope\n").*switches[i]);
        // With its one switch put back, the record must equal the defaults, which shows that the
        // line touched no other field.
        Settings only = read_text(key + " 1\n");
        only.*switches[i] = false;
        expect_same(only, default_settings);
    }
}

TEST(SettingsLine, NumberValues) {
    check_cases({
        {"pos_y 2.9", "pos_y 2.9\n", with_pos_y(2.0f)},
        {"pos_y -3", "pos_y -3\n", with_pos_y(-3.0f)},
        {"pos_y 3abc", "pos_y 3abc\n", with_pos_y(3.0f)},
        {"pos_y 9", "pos_y 9\n", with_pos_y(9.0f)},
        {"font_size 1.25", "font_size 1.25\n", with_font_size(1.25f)},
        {"font_size 0.3", "font_size 0.3\n", with_font_size(0.3f)},
        {"font_size 0", "font_size 0\n", with_font_size(0.0f)},
        {"font_size rounded to single", "font_size 0.7\n", with_font_size(0.7f)},
        {"font_size rounded once", "font_size 1.0000000596046447753906250001\n",
         with_font_size(0x1.000002p0f)},
        {"font_size d exponent", "font_size 1.5d-1\n", with_font_size(0.6f)},
        {"font_size decimal comma", "font_size 0,5\n", with_font_size(0.5f)},
        {"font_size comma and exponent", "font_size 0,15e1\n", with_font_size(1.5f)},
        {"font_size with a word after it", "font_size 1.1x\n", with_font_size(1.1f)},
    });
}

// A folder gets a final backslash unless it already ends in one or in a slash. The word default,
// in any case and quoted or not, and an empty value both leave the folder as it was. A quote that
// is never closed belongs to the name, so it is kept and the backslash is still added.
TEST(SettingsLine, DirectoryValues) {
    const Settings music = with_directory("D:\\Music\\");
    check_cases({
        {"quoted with CR LF", "directory \"D:\\Music\\\"\r\n", music},
        {"quoted with LF", "directory \"D:\\Music\\\"\n", music},
        {"last line without line end", "directory \"D:\\Music\\\"", music},
        {"without quotes", "directory D:\\Music\\\n", music},
        {"without the final backslash", "directory \"D:\\Music\"\n", music},
        {"two spaces before the quote", "directory  \"D:\\Music\\\"\n", music},
        {"a tab in place of the space", "directory\t\"D:\\Music\\\"\r\n", music},
        {"blanks after the quote", "directory \"D:\\Music\\\" \t\r\n", music},
        {"a slash ends a folder too", "directory D:/Music/\n", with_directory("D:/Music/")},
        {"spaces inside are kept", "directory \"D:\\My Music\"\n",
         with_directory("D:\\My Music\\")},
        {"unquoted default", "directory default\n", default_settings},
        {"quoted default", "directory \"default\"\n", default_settings},
        {"quoted default in any case", "directory \"DeFaulT\"\r\n", default_settings},
        {"empty quotes", "directory \"\"\n", default_settings},
        {"one character", "directory x\n", with_directory("x\\")},
        {"a lone quote stays", "directory \"D:\\M\n", with_directory("\"D:\\M\\")},
        {"unknown key in front of a folder", "folder \"D:\\\"\n", default_settings},
    });
}

// A folder fills its room and no more: the separator is added within it,
// and nothing past the room is touched.
TEST(SettingsLine, DirectoryIsCutToItsRoom) {
    // The lengths lie on both sides of the limit. Two places of the room are reserved, for the
    // separator and the terminator, so a folder of directory_room - 2 characters is the longest
    // kept whole and one more character is already cut.
    for (std::size_t length : {directory_room - 3, directory_room - 2, directory_room - 1,
                               directory_room, directory_room + 40}) {
        Settings s = default_settings;
        const std::string folder(length, 'd');
        set_directory(s, folder.data(), folder.size());
        const std::size_t kept = std::min(length, directory_room - 2);
        EXPECT_EQ(std::string(s.directory), std::string(kept, 'd') + "\\") << length;
        // set_directory stores only the folder. The mark that a folder was set is not its work, so
        // the flag must still be false.
        EXPECT_FALSE(s.directory_set) << length;
    }
}

// The first 40 lines that could not be used are named; the rest counted.
TEST(SettingsIssues, TheLogNamesFortyAndCountsTheRest) {
    struct Case {
        unsigned count;
        bool last_named;
        unsigned unnamed;
    } cases[] = {{1, true, 0}, {39, true, 0}, {40, true, 0}, {41, false, 1}, {100, false, 60}};
    // The count includes the line at hand: with 41 the latest line is past the limit and one is
    // left unnamed, with 100 there are 60.
    for (const Case& c : cases) {
        EXPECT_EQ(is_named_settings_issue(c.count), c.last_named) << c.count;
        EXPECT_EQ(unnamed_settings_issues(c.count), c.unnamed) << c.count;
    }
}

// The last line that can be used wins. A folder is the exception to going back: once one is set,
// neither an empty value nor default returns to the default folder, unlike a switch, which a later
// 0 turns off again.
TEST(SettingsFile, LaterLines) {
    check_cases({
        {"pos_y overridden", "pos_y 1\npos_y 3\n", with_pos_y(3.0f)},
        {"font_size overridden", "font_size 1\nfont_size 0.5\n", with_font_size(0.5f)},
        {"directory overridden", "directory \"A\\\"\ndirectory \"B\\\"\n", with_directory("B\\")},
        {"shuffle switched off again", "shuffle 1\nshuffle 0\n", default_settings},
        {"show_always switched off again", "show_always on\nshow_always off\n", default_settings},
        {"an empty folder never undoes one", "directory \"A\\\"\ndirectory \n",
         with_directory("A\\")},
        {"default never undoes a folder", "directory \"A\\\"\ndirectory \"default\"\n",
         with_directory("A\\")},
    });
}

// Lines are read as a C library in text mode on Windows reads them: CR LF is one line end, a lone
// CR is an ordinary character, and 0x1A ends the file at once, though the line before it still
// counts. A UTF-8 byte-order mark is skipped only at the very start; later on it is text and
// spoils the key behind it.
TEST(SettingsFile, TextModeLines) {
    Settings every_key = with_directory("D:\\Music\\");
    every_key.shuffle = true;
    every_key.show_always = true;
    every_key.pos_y = 5.0f;
    every_key.font_size = 1.25f;

    // The 300-character line: a folder line whose character 255 on would
    // be a pos_y line if it were read as one.
    const std::string long_line =
        "directory \"" + std::string(243, 'a') + "pos_y 5" + std::string(38, ' ') + "\n";
    ASSERT_EQ(long_line.size(), 300u);
    Settings every_switch = with_shuffle();
    every_switch.show_always = true;

    check_cases({
        {"every key with CR LF",
         "directory \"D:\\Music\\\"\r\nshuffle 1\r\nshow_always 1\r\npos_y 5\r\nfont_size 1.25\r\n",
         every_key},
        {"a lone CR is part of the line", "directory A\rshuffle 1\n",
         with_directory("A\rshuffle 1\\")},
        {"a lone CR after the quote is not read", "directory \"A\"\rshuffle 1\n",
         with_directory("A\\")},
        {"a CR at the end of the file stays", "directory \"AB\r", with_directory("\"AB\r\\")},
        {"CR CR LF keeps the first CR", "directory A\r\r\n", with_directory("A\r\\")},
        {"0x1A ends the file", "shuffle 1\n\x1Ashow_always 1\n", with_shuffle()},
        {"the line before 0x1A counts",
         "pos_y 5\x1A"
         "7\n",
         with_pos_y(5.0f)},
        {"a CR before 0x1A stays", "directory \"AB\r\x1A\n", with_directory("\"AB\r\\")},
        {"300 characters are ignored whole", long_line, default_settings},
        {"a byte-order mark is skipped", "\xEF\xBB\xBFshuffle 1\nshow_always 1\n", every_switch},
        {"a byte-order mark alone", "\xEF\xBB\xBF", default_settings},
        {"half a mark is the file's own", "\xEF\xBBshuffle 1\nshow_always 1\n", with_show_always()},
        {"a mark later on is text", "shuffle 1\n\xEF\xBB\xBFshow_always 1\n", with_shuffle()},
    });
}

// However the bytes are cut into pieces, the record must come out the same. The texts put trouble
// where a cut can fall: CR followed by LF, CR CR LF, a CR just before 0x1A, a line too long for
// its room, and a file that ends without a line end.
TEST(SettingsFile, PiecesGiveTheSameResultAsTheWhole) {
    const std::string texts[] = {
        "directory \"D:\\Music\\\"\r\nshuffle 1\r\npos_y 7\r\nfont_size 1.5\r",
        "directory \"AB\r\r\n\r\rpos_y 3\r\x1A"
        "font_size 9\n",
        "directory \"" + std::string(250, 'q') + "\r\n\"pos_y 4\r\n",
        "\r\n\r\nshow_always 1\r\ndirectory \"C:\\\"",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Settings whole = read_text(text);

        Settings bytewise = default_settings;
        // The reader writes into the record it is started on, so that record has to outlive it.
        // Feeding single bytes puts a cut inside each CR LF.
        SettingsReader reader = start_settings_reader(bytewise);
        for (char c : text)
            feed_settings_reader(reader, &c, 1);
        // Finishing is what takes in a last line that has no line end, so it has to come before
        // the record is compared.
        finish_settings_reader(reader);
        expect_same(bytewise, whole);

        // The split runs from 0 up to and including the size, so the first or the second piece is
        // empty once, and feeding no bytes must change nothing.
        for (std::size_t split = 0; split <= text.size(); ++split) {
            Settings halves = default_settings;
            SettingsReader r = start_settings_reader(halves);
            feed_settings_reader(r, text.data(), split);
            feed_settings_reader(r, text.data() + split, text.size() - split);
            finish_settings_reader(r);
            expect_same(halves, whole);
        }
    }
    // The split CR LF really was one line end: the folder keeps its backslash.
    EXPECT_STREQ(read_text(texts[0]).directory, "D:\\Music\\");
}

TEST(SettingsFile, BadInputKeepsWhatWasUnderstood) {
    // 10,000 characters without a line end, then a setting.
    expect_same(read_text(std::string(10000, 'a') + "\nfont_size 2\n"), with_font_size(2.0f));

    // A megabyte of noise (without 0x1A, which would end it), then settings.
    std::string noise(1 << 20, '\0');
    // A fixed start value makes the noise the same in each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>(state >> 24);
        if (c == '\x1A')
            c = 'z';
    }
    const Settings s = read_text(noise + "\nshow_always 1\ndirectory \"E:\\\"\n");
    EXPECT_TRUE(s.show_always);
    EXPECT_STREQ(s.directory, "E:\\");

    // A folder as long as a line allows, with its final backslash.
    const Settings longest = read_text("directory " + std::string(244, 'f') + "\r\n");
    EXPECT_EQ(std::strlen(longest.directory), 245u);
}

// Reads a file of the source tree, whose root the build supplies as a string literal. The file is
// opened in binary so that its line ends arrive as they are. If it cannot be opened, the test is
// marked as failed and an empty text is returned.
std::string source_file(const char* path) {
    std::FILE* f = std::fopen((std::string(TUNEBRIDGE_SOURCE_DIR "/") + path).c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    std::string text;
    if (f == nullptr)
        return text;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

// Splits at LF and drops one CR in front of it, so both kinds of line end give the same lines. A
// last line without a line end is kept, and a text that ends with one gives no empty line after
// it: "a\r\nb" and "a\nb\n" both give a and b.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t line_end = end;
        if (line_end > start && text[line_end - 1] == '\r')
            --line_end;
        lines.push_back(text.substr(start, line_end - start));
        start = end + 1;
    }
    return lines;
}

TEST(SettingsFile, ShippedFileTurnsOnWhatPlayersWant) {
    const std::string text = source_file("release/tunebridge.cfg");
    // A file that could not be opened gives an empty text, and the test stops here instead of
    // comparing the defaults with the shipped values.
    ASSERT_FALSE(text.empty());
    // The expected record starts from the defaults and lists only what the shipped file changes,
    // so a changed value in that file needs the same change here.
    Settings shipped = default_settings;
    shipped.id3v2 = true;
    shipped.tidy_titles = true;
    shipped.shuffle_order = true;
    shipped.show_shuffle = true;
    shipped.log = true;
    shipped.key_reload = {0x7B, key_modifier_ctrl}; // Ctrl+F12
    shipped.key_volume_down = {0x76, 0};            // F7
    shipped.key_volume_up = {0x77, 0};              // F8
    shipped.key_next_album = {0x74, key_modifier_ctrl};     // Ctrl+F5
    shipped.key_previous_album = {0x73, key_modifier_ctrl}; // Ctrl+F4
    shipped.key_rescan = {0x7A, key_modifier_ctrl}; // Ctrl+F11
    shipped.subfolders = true;
    std::strcpy(shipped.title_format, "[%artist% - ]%title%");
    shipped.title_format_set = true;
    shipped.replay_gain = ReplayGainMode::track;
    shipped.replay_gain_preamp = 600;
    shipped.resume = true;
    expect_same(read_text(text), shipped);
    // The file is applied a second time, now counting its issues. The comparison above cannot see
    // a misspelt line whose value would have been the default anyway, but this count can.
    Settings s = default_settings;
    unsigned issues = 0;
    apply_settings_text(
        s, text.data(), text.size(),
        [](void* count, const SettingsIssue&) { ++*static_cast<unsigned*>(count); }, &issues);
    EXPECT_EQ(issues, 0u) << "every line of the shipped file is used";
}

// The README, where a player looks up a setting, names each one as the
// shipped file has it, on a line of its own.
TEST(SettingsFile, TheReadmeShowsEachSettingAsShipped) {
    const std::vector<std::string> readme = lines_of(source_file("release/README.txt.in"));
    std::vector<std::string> shown;
    for (const std::string& line : readme) {
        // The README may indent its settings with spaces. What is left must equal the line of the
        // shipped file to the last character, value included, so a changed default has to be
        // changed in both.
        const std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos)
            shown.push_back(line.substr(start));
    }
    unsigned settings = 0;
    for (const std::string& line : lines_of(source_file("release/tunebridge.cfg"))) {
        // Comments and blank lines are explanation and need not appear in the README.
        if (line.empty() || line[0] == '#')
            continue;
        ++settings;
        EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end())
            << "the README has no line \"" << line << "\"";
    }
    // Without a lower bound, an empty settings file would pass, because the loop above would have
    // nothing to check.
    EXPECT_GE(settings, 22u);
}

// Blanks and one sign may come first, then digits are read up to the first other character. A
// number too large is cut to its low 32 bits and not held at the limit: 99999999999 less 23 times
// 2^32 is 1215752191, and 4294967295 becomes -1. Text without a leading number gives 0.
TEST(LeadingNumbers, Integer) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"1abc", 1},
        {"01", 1},
        {"true", 0},
        {"-3", -3},
        {"+7", 7},
        {" \t\n\r\v\f42", 42},
        {"--1", 0},
        {"- 1", 0},
        {"", 0},
        {"2.9", 2},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MIN},
        {"-2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", 0},
        {"99999999999", 1215752191},
        {"-99999999999", -1215752191},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leading_integer(c.text), c.value) << '"' << c.text << '"';
}

// An exponent counts only if it has digits, so 1e, 1e+ and 1d-x are all 1. Hexadecimal, inf and
// nan are not read as such: 0x10 is the 0 before the x. Numbers too large give infinity and too
// small give 0, even when the exponent itself has more digits than an integer holds.
TEST(LeadingNumbers, Decimal) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"1.25", 1.25f},
        {"abc", 0.0f},
        {"  \t\n3", 3.0f},
        {"-0.5", -0.5f},
        {"+2", 2.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {".", 0.0f},
        {"-", 0.0f},
        {"0.05", 0.05f},
        {"007", 7.0f},
        {"1.5d2", 150.0f},
        {"1.5D-1", 0.15f},
        {"2e3", 2000.0f},
        {"2E+3", 2000.0f},
        {"1e", 1.0f},
        {"1e+", 1.0f},
        {"1ex", 1.0f},
        {"1d-x", 1.0f},
        {"e5", 0.0f},
        {"0x10", 0.0f},
        {"0x1p3", 0.0f},
        {"inf", 0.0f},
        {"nan", 0.0f},
        {"1,5", 1.5f},
        {"1e999", INFINITY},
        {"-1e999", -INFINITY},
        {"1e-999", 0.0f},
        {"1e99999999999999999999", INFINITY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leading_decimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(LeadingNumbers, LongDecimalsRoundOnceToSinglePrecision) {
    // Forty times eleven digits give a number of 440 digits, far more than any buffer of
    // significant digits made for a float would need.
    std::string pi_digits;
    for (int i = 0; i < 40; ++i)
        pi_digits += "31415926535";
    // 3 * 2^-150, halfway between the two smallest denormals, written out in
    // its 106 significant digits.
    const std::string smallest_halfway = "0.000000000000000000000000000000000000000000002101947696487225606385594374934874196920392912814773657635602425834686624028790902229957282543182373046875";
    // The first text is far beyond the largest float. The second has its only digit in decimal
    // place 300 and an exponent of 300 that brings it back to 1, so neither part may be given up
    // as zero or infinite before both are joined.
    const std::string texts[] = {
        "1" + std::string(400, '0'),
        "0." + std::string(299, '0') + "1e300",
        pi_digits,
        "0." + pi_digits + "e-5",
        // 2^24 + 1 lies halfway between two floats: exactly, still exactly
        // after many zeros, and just above once a far-off digit follows.
        "16777217",
        "16777217." + std::string(100, '0'),
        "16777217." + std::string(100, '0') + "1",
        smallest_halfway,
        smallest_halfway + "000001",
    };
    for (const std::string& text : texts) {
        // glibc's strtof rounds correctly and reads these plain forms alike.
        EXPECT_EQ(bits_of(leading_decimal(text.c_str())), bits_of(std::strtof(text.c_str(), nullptr))) << text;
    }
    // The places refer to the list above, so a text inserted before them would shift these checks.
    // A tie goes to the even neighbour, 16777216; the single 1 after a hundred zeros is enough to
    // go up to 16777218, so digits far behind must still be noticed.
    EXPECT_EQ(leading_decimal(texts[1].c_str()), 1.0f);
    EXPECT_EQ(leading_decimal(texts[5].c_str()), 16777216.0f);
    EXPECT_EQ(leading_decimal(texts[6].c_str()), 16777218.0f);

    // Through a double first, 1 + 2^-24 + a little would become the tie
    // 1 + 2^-24 and round to 1.
    const struct {
        const char* text;
        std::uint32_t bits;
    } once[] = {
        {"1.0000000596046447753906250001", 0x3F800001},
        {"1.000000059604644775390625", 0x3F800000},
        {"0.6", 0x3F19999A},
    };
    // 0x3F800001 is the float next above 1, and 0x3F800000 is 1 itself. The first two texts differ
    // only in the digits behind the exact middle, which decide between them.
    for (const auto& c : once)
        EXPECT_EQ(bits_of(leading_decimal(c.text)), c.bits) << c.text;
}

// Gives each test an empty directory of its own and makes it the current one, so the fixed file
// name tunebridge.cfg never meets a real file or one left by another test.
class ReadSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(saved_directory, sizeof saved_directory), nullptr);
        // The name is copied into a buffer because mkdtemp replaces the six X characters in place
        // and needs memory it can write to.
        std::snprintf(temporary, sizeof temporary, "%s", "/tmp/tunebridge_settings_XXXXXX");
        ASSERT_NE(mkdtemp(temporary), nullptr);
        ASSERT_EQ(chdir(temporary), 0);
    }

    void TearDown() override {
        // The order matters: the file must be gone before rmdir, which removes only an empty
        // directory, and the test leaves the directory before removing it. In a test that wrote no
        // file the first call just fails, and its result is not looked at.
        std::remove("tunebridge.cfg");
        EXPECT_EQ(chdir(saved_directory), 0);
        rmdir(temporary);
    }

    // The function returns nothing because the ASSERT macros leave it with a plain return. Binary
    // mode stores the bytes as given, CR LF and 0x1A included.
    static void write_file(const std::string& text) {
        std::FILE* f = std::fopen("tunebridge.cfg", "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        std::fclose(f);
    }

    char saved_directory[4096];
    char temporary[64];
};

// A file that cannot be opened is answered with false and leaves the record as it was passed in.
TEST_F(ReadSettingsFile, MissingFileLeavesDefaults) {
    Settings s = default_settings;
    SettingsFileRead read;
    EXPECT_FALSE(read_settings("tunebridge.cfg", s, read));
    expect_same(s, default_settings);
}

TEST_F(ReadSettingsFile, ReadsEveryValue) {
    // Comments first, so that the settings come several reads into the file.
    std::string text;
    // Each comment line is 64 bytes, so 313 of them bring the text just past 20000.
    while (text.size() < 20000)
        text += "# " + std::string(60, '-') + "\r\n";
    text += "directory \"D:\\Music\\\"\r\nshuffle 1\r\nshow_always 1\r\npos_y 5\r\n"
            "font_size 1.25\r\n";
    write_file(text);
    Settings s = default_settings;
    SettingsFileRead read;
    EXPECT_TRUE(read_settings("tunebridge.cfg", s, read));
    EXPECT_FALSE(read.cut);
    Settings expected = with_directory("D:\\Music\\");
    expected.shuffle = true;
    expected.show_always = true;
    expected.pos_y = 5.0f;
    expected.font_size = 1.25f;
    expect_same(s, expected);
    // The set names each key that had a line, which is what a reload later uses to tell the keys
    // left out.
    EXPECT_EQ(read.named, keys({"directory", "shuffle", "show_always", "pos_y", "font_size"}));
}

// The 10000 line ends push the last line far behind the mark, into bytes that a later read of the
// file would bring in. They must stay without effect, and shuffle must not be among the named keys
// either.
TEST_F(ReadSettingsFile, StopsAtEndOfFileMark) {
    write_file("pos_y 4\r\n\x1A" + std::string(10000, '\n') + "shuffle 1\r\n");
    Settings s = default_settings;
    SettingsFileRead read;
    EXPECT_TRUE(read_settings("tunebridge.cfg", s, read));
    expect_same(s, with_pos_y(4.0f));
    EXPECT_EQ(read.named, keys({"pos_y"}));
}

// Comments up to where the file's first MiB ends, less room, and what
// follows.
std::string padded_to(std::size_t room, const std::string& rest) {
    std::string text;
    while (text.size() + 64 < settings_file_most - room)
        text += "# " + std::string(60, '-') + "\r\n";
    // The three bytes taken off are the # and the CR LF, so the text ends precisely where rest has
    // to begin.
    text += "#" + std::string(settings_file_most - room - text.size() - 3, '-') + "\r\n";
    return text + rest;
}

// A file of many megabytes would hold the game for a second: only the
// lines that end within its first MiB are read.
TEST_F(ReadSettingsFile, ReadsOnlyTheLinesWithinTheFirstMebibyte) {
    const struct {
        const char* what;
        std::string text;
        void (*change)(Settings& expected); // from the defaults; null for none
        bool cut;
    } cases[] = {
        {"a line that ends at the last byte", padded_to(11, "shuffle 1\r\n") + "pos_y 5\r\n",
         [](Settings& s) { s.shuffle = true; }, true},
        {"a line that runs past it", padded_to(4, "shuffle 1\r\n"), nullptr, true},
        {"a CR LF cut in two", padded_to(10, "shuffle 1\r\n"), nullptr, true},
        {"lines far past it", padded_to(0, std::string(9 << 20, '#') + "\r\nshuffle 1\r\n"),
         nullptr, true},
        {"a file of 1 MiB, its last line without a line end", padded_to(9, "shuffle 1"),
         [](Settings& s) { s.shuffle = true; }, false},
        {"a file that ends at its 0x1A mark within", padded_to(12, "shuffle 1\r\n\x1A") + "!",
         [](Settings& s) { s.shuffle = true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(c.text);
        Settings s = default_settings;
        SettingsFileRead read;
        EXPECT_TRUE(read_settings("tunebridge.cfg", s, read));
        Settings expected = default_settings;
        if (c.change != nullptr)
            c.change(expected);
        expect_same(s, expected);
        EXPECT_EQ(read.cut, c.cut);
        // A line dropped at the limit must not name its key either, so the set is empty in those
        // rows.
        EXPECT_EQ(read.named, c.change != nullptr ? keys({"shuffle"}) : 0u);
    }
}

} // namespace

namespace {

// A quoted value runs to the quote that is followed by the end of the value or a comment, so
// quotes inside it are kept and a backslash before a quote does not protect it. If other text
// follows, the first quote after which a blank comes closes the value and that text is given back
// as ignored, without its comment. A quote with no partner is part of the value.
TEST(SettingsLine, ValueQuotesAndComments) {
    struct Case {
        const char* value;
        const char* text;
        const char* ignored;
    } cases[] = {
        {"\"D:\\Music\\\"\n", "D:\\Music\\", ""},
        {"\"D:\\Music\\\"", "D:\\Music\\", ""},
        {" \t\"a b\" \t\n", "a b", ""},
        {"plain words \n", "plain words", ""},
        {"\"\"\n", "", ""},
        {"\"\n", "\"", ""},
        {"\"open\n", "\"open", ""},
        {"x\r\n", "x\r", ""},
        {"\n", "", ""},
        // The closing quote is the one that ends the value or a comment follows.
        {"\"a\"b\"\n", "a\"b", ""},
        {"\"%title%\" # mine\n", "%title%", ""},
        {"\"np.txt\"# mine", "np.txt", ""},
        {"\"say \"hi\"\" # a \"quote\"\n", "say \"hi\"", ""},
        {"\"np.txt\" mine\n", "np.txt", "mine"},
        {"\"a\" \"b\" c # d\n", "a", "\"b\" c"},
        {"\"1\"\n", "1", ""},
        {"\"a # b\"\n", "a # b", ""},
        // Unquoted, a value ends at a # after a blank.
        {"np.txt # mine\n", "np.txt", ""},
        {"F6 # mine\n", "F6", ""},
        {"F6\t# mine\n", "F6", ""},
        {"# mine\n", "", ""},
        {"Ctrl+#\n", "Ctrl+#", ""},
        {"D:\\Music#2\\ # mine\n", "D:\\Music#2\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const SettingValue value = setting_value(c.value);
        // The value and the ignored text are each a pointer with a length, so the strings must be
        // built from the length and not up to a terminator.
        EXPECT_EQ(std::string(value.text, value.length), c.text);
        EXPECT_EQ(std::string(value.ignored, value.ignored_length), c.ignored);
    }
}

} // namespace

namespace {

// PgDn is not a pad button, so pad_previous keeps its default. The other lines show that the key
// and the button names may be in any case, and that none is the same as no binding.
TEST(SettingsLine, PadBindingsAndTheShuffleNotice) {
    Settings expected = default_settings;
    expected.show_shuffle = true;
    expected.pad_next = 0x0020 | 0x0008;
    expected.pad_title = 0x1000;
    expect_same(read_text("show_shuffle 1\r\npad_next Back+DPadRight\r\npad_previous PgDn\r\n"
                          "PAD_TITLE a\r\npad_shuffle none\r\n"),
                expected);
}

// The lines a file could not use, in the log's words, as the reader hands
// them back.
std::vector<std::string> issues_of(const std::string& text) {
    std::vector<std::string> issues;
    Settings s = default_settings;
    apply_settings_text(
        s, text.data(), text.size(),
        [](void* context, const SettingsIssue& issue) {
            char words[400];
            describe_settings_issue(issue, words, sizeof words);
            static_cast<std::vector<std::string>*>(context)->push_back(words);
        },
        &issues);
    return issues;
}

// The words name the value kept, which is the one the record held before the line: F5 by default,
// but A in the row where an earlier line set it. A suggestion appears only for near misses: PgUp
// lacks two letters of PageUp, PgDn lacks four of PageDown and gets none. A CR inside a quoted
// line is shown as a question mark, while a tab is passed on.
TEST(SettingsIssues, EachUnusedLineSaysWhy) {
    const struct {
        std::string line;
        const char* issue; // null: the line is used, or means to say nothing
    } cases[] = {
        {"shufle 1\r\n", "line 1: \"shufle 1\": no such setting (did you mean shuffle?)"},
        {"SHUFLE 1\n", "line 1: \"SHUFLE 1\": no such setting (did you mean shuffle?)"},
        {"shuffel on\n", "line 1: \"shuffel on\": no such setting (did you mean shuffle?)"},
        {"dirctory \"D:\\M\\\"\n",
         "line 1: \"dirctory \"D:\\M\\\"\": no such setting (did you mean directory?)"},
        {"logs 1\n", "line 1: \"logs 1\": no such setting (did you mean log?)"},
        {"volume 1\n", "line 1: \"volume 1\": no such setting"},
        {"  # a note\n",
         "line 1: \"  # a note\": no such setting (a comment has its # first on the line)"},
        {"shuffle\n", "line 1: \"shuffle\": no value"},
        {"pos_y   ", "line 1: \"pos_y   \": no value"},
        {"key_next PgDn\r\n", "line 1: key_next \"PgDn\" is not a key name; F5 kept"},
        {"key_next \"PgDn\"\r\n", "line 1: key_next \"PgDn\" is not a key name; F5 kept"},
        {"key_title F99\n", "line 1: key_title \"F99\" is not a key name; none kept"},
        {"key_reload Ctrl+PgUp\n",
         "line 1: key_reload \"Ctrl+PgUp\" is not a key name (did you mean Ctrl+PageUp?); none kept"},
        {"pad_next_album Back DPadRight\n",
         "line 1: pad_next_album \"Back DPadRight\" has words not joined by +; none kept"},
        {"key_previous_albun F9\n",
         "line 1: \"key_previous_albun F9\": no such setting (did you mean key_previous_album?)"},
        {"key_volume_dwn F9\n",
         "line 1: \"key_volume_dwn F9\": no such setting (did you mean key_volume_down?)"},
        {"shuffle maybe\n", "line 1: shuffle \"maybe\" is not on or off; off kept"},
        {"show_shuffle maybe\n", "line 1: show_shuffle \"maybe\" is not on or off; off kept"},
        {"pad_next Select\n", "line 1: pad_next \"Select\" is not a pad button or chord; none kept"},
        {"pad_title Strat\n",
         "line 1: pad_title \"Strat\" is not a pad button or chord (did you mean Start?); none kept"},
        {"pad_next A\npad_next A+B+X+Y\n",
         "line 2: pad_next \"A+B+X+Y\" is not a pad button or chord; A kept"},
        {"pad_title back+dpadright\n", nullptr},
        {"show_shufle 1\n", "line 1: \"show_shufle 1\": no such setting (did you mean show_shuffle?)"},
        {"a\tb\rc\n", "line 1: \"a\tb?c\": no such setting"},
        {"# shufle 1\n", nullptr},
        {"\r\n", nullptr},
        {" \t \n", nullptr},
        {"directory \"default\"\n", nullptr},
        {"directory \n", "line 1: \"directory \": no value"},
        {"shuffle on\n", nullptr},
        {"pos_y abc\n",
         "line 1: pos_y \"abc\" is not a number (whole numbers from -5 to 11); 2 kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<std::string> issues = issues_of(c.line);
        if (c.issue == nullptr) {
            // front is evaluated only when the expectation fails, and then the list has at least
            // one entry.
            EXPECT_TRUE(issues.empty()) << issues.front();
        } else {
            // This has to stop the test and not just note a failure, because the next line takes
            // the first entry.
            ASSERT_EQ(issues.size(), 1u);
            EXPECT_EQ(issues.front(), c.issue);
        }
    }
}

// Blank lines, comments and lines that were used all count, so the number is the one an editor
// shows; the byte-order mark adds nothing. The overlong line is one line as well. Its quote stops
// after 40 characters: 11 for the key, the blank and the quote mark, then 29 of the folder's
// letters.
TEST(SettingsIssues, LinesAreNumberedAsTheFileIs) {
    const std::string text = "\xEF\xBB\xBF# my settings\r\n"
                             "\r\n"
                             "shuffle 1\r\n"
                             "shufle 1\r\n"
                             "key_next Ctrl+F6\r\n"
                             "key_next PgDn\r\n"
                             "directory \"" +
                             std::string(260, 'm') +
                             "\"\r\n"
                             "show_always yes";
    EXPECT_EQ(issues_of(text),
              (std::vector<std::string>{
                  "line 4: \"shufle 1\": no such setting (did you mean shuffle?)",
                  "line 6: key_next \"PgDn\" is not a key name; Ctrl+F6 kept",
                  "line 7: \"directory \"" + std::string(29, 'm') +
                      "...\": longer than 254 characters, so the whole line is ignored",
              }));
}

// Letters added, dropped or changed are counted, and two are the most allowed. suffhle needs its h
// taken out and put in elsewhere, which is two, and is matched; shuffle_orderrrr has three letters
// too many and is not. Case is not counted.
TEST(SettingsIssues, ClosestKeyIsWithinTwoLetters) {
    const struct {
        const char* key;
        const char* closest;
    } cases[] = {
        {"shufle", "shuffle"},    {"shuffle_ordr", "shuffle_order"},
        {"suffhle", "shuffle"},   {"fontsize", "font_size"},
        {"KEY_NEXT", "key_next"}, {"key_nxt", "key_next"},
        {"id3v1", "id3v2"},       {"lg", "log"},
        {"posy", "pos_y"},        {"volume", nullptr},
        {"x", nullptr},           {"shuffle_orderrrr", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const char* closest = closest_setting_key(c.key, std::strlen(c.key));
        // Null is a valid answer for both sides: the comparison takes two null pointers as equal
        // and one as a difference.
        EXPECT_STREQ(closest, c.closest);
    }
    // A key far longer than the known ones must simply have no match.
    EXPECT_EQ(closest_setting_key(std::string(300, 'a').c_str(), 300), nullptr);
}

// True only if the text as a whole is well-formed UTF-8 and has at least one character outside
// ASCII. A single Latin-1 byte, an overlong form, an encoded surrogate, a value above U+10FFFF and
// a sequence cut short all make it false, and so does plain ASCII, which reads the same either
// way.
TEST(SettingsText, Utf8BeyondAscii) {
    const struct {
        std::string text;
        bool beyond;
    } cases[] = {
        {"D:\\Music\\", false},
        {"D:\\Caf\xC3\xA9\\", true},
        {"D:\\\xCE\x91\xCE\xB8\\", true},
        {"D:\\Caf\xE9\\", false},
        {"\xC3", false},
        {"\xC0\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xF0\x9F\x8E\xB5", true},
        {"\xE2\x82", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_utf8_beyond_ascii(c.text.data(), c.text.size()), c.beyond);
    }
}

// The stream overlay's files: none when left out, "none" or nothing, a later
// line winning; a path in UTF-8 says so.
TEST(SettingsLine, StreamFiles) {
    struct Case {
        const char* text;
        const char* json;
        const char* cover;
    } cases[] = {
        {"", "", ""},
        {"now_playing_json \"overlay\\nowplaying.json\"\n", "overlay\\nowplaying.json", ""},
        {"cover_art overlay\\cover.jpg\n", "", "overlay\\cover.jpg"},
        {"now_playing_json \"None\"\ncover_art \"\"\n", "", ""},
        {"cover_art \"a.jpg\"\ncover_art \"b.png\"\n", "", "b.png"},
        {"now_playing_json \"a.json\"\nnow_playing_json none\n", "", ""},
    };
    for (const Case& c : cases) {
        const Settings s = read_text(c.text);
        EXPECT_STREQ(s.now_playing_json, c.json) << c.text;
        EXPECT_STREQ(s.cover_art, c.cover) << c.text;
        // The plain text file has a key of its own whose name begins like now_playing_json, so the
        // longer key must not set it as well.
        EXPECT_STREQ(s.now_playing, "") << c.text;
    }
    // Each path is judged by itself: the cover's name has an accented letter in UTF-8, the other
    // is plain ASCII and keeps its flag false.
    const Settings utf8 =
        read_text("cover_art \"St\xC3\xA9ream\\c.png\"\nnow_playing_json j.json\n");
    EXPECT_TRUE(utf8.cover_art_utf8);
    EXPECT_FALSE(utf8.now_playing_json_utf8);
}

// Both text keys: a later line wins, and "default" or "none" (any case) or
// nothing turns the key back off.
TEST(SettingsLine, TitleFormatAndNowPlaying) {
    struct Case {
        const char* text;
        const char* format; // null: titles as without the key
        const char* now_playing;
    } cases[] = {
        {"title_format \"[%artist% - ]%title%\"\n", "[%artist% - ]%title%", ""},
        {"title_format   \" %title% \"  \n", " %title% ", ""},
        {"title_format %title% (%year%)\n", "%title% (%year%)", ""},
        {"title_format \"DeFault\"\n", nullptr, ""},
        {"title_format \"\"\n", nullptr, ""},
        {"title_format \"a\"\ntitle_format default\n", nullptr, ""},
        {"TITLE_FORMAT \"x\\y\"\n", "x\\y", ""},
        {"now_playing \"C:\\obs\\np.txt\"\n", nullptr, "C:\\obs\\np.txt"},
        {"now_playing np.txt\n", nullptr, "np.txt"},
        {"now_playing \"NONE\"\n", nullptr, ""},
        {"now_playing \"a.txt\"\nnow_playing \"\"\n", nullptr, ""},
    };
    for (const Case& c : cases) {
        const Settings s = read_text(c.text);
        // The flag and the buffer must agree: when the key is turned off, the flag is false and
        // the text is empty, even after an earlier line had set one.
        EXPECT_EQ(s.title_format_set, c.format != nullptr) << c.text;
        EXPECT_STREQ(s.title_format, c.format ? c.format : "") << c.text;
        EXPECT_STREQ(s.now_playing, c.now_playing) << c.text;
    }
    // The longest line the reader passes fits whole.
    const std::string format(settings_line_room - 1 - sizeof "title_format " + 1, '%');
    const Settings s = read_text("title_format " + format);
    EXPECT_EQ(std::string(s.title_format), format);
}

} // namespace

namespace {

// The C library's strtof rounds correctly: every decimal the settings file
// can hold must come out of leading_decimal bit for bit as it does.
TEST(LeadingNumbers, DecimalsRoundAsTheCLibraryDoes) {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    // Makes the next pseudo-random number from 0 up to, but not including, below, which must not
    // be 0. The upper 31 bits of the state are used, since the low bits of such a generator are
    // poor. The start value is fixed, so each run tries the same texts.
    auto next = [&state](std::uint64_t below) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) % below;
    };
    // Values at the edges of single precision: around the largest float and the point where
    // rounding turns to infinity, around the smallest normal and the smallest denormal, close to
    // half of that one, and whole numbers halfway between two floats.
    const char* boundaries[] = {
        "3.4028234663852886e38", "3.4028235677973366e38", "3.4028236e38",
        "1.1754943508222875e-38", "1.1754942106924411e-38", "1.401298464324817e-45",
        "7.006492321624085e-46", "7.006492321624087e-46", "7.0064923216240854e-46",
        "0.1", "16777217", "16777219", "33554435", "8388608.5", "8388609.5",
        "1e-46", "1e39", "2.9802322387695312e-8", "2.9802322387695313e-8",
    };
    std::vector<std::string> texts(std::begin(boundaries), std::end(boundaries));
    for (int i = 0; i < 200000; ++i) {
        std::string text = next(2) ? "-" : "";
        // There may be no digit before the point, and none after it either, so texts such as a
        // lone minus or e5 occur. Both sides must then agree that there is no number and give
        // plain 0.
        const int whole = static_cast<int>(next(20));
        for (int d = 0; d < whole; ++d)
            text += static_cast<char>('0' + next(10));
        if (next(2)) {
            text += '.';
            // Mostly short fractions, but each hundredth text may have up to 139 digits, which
            // tests the rounding of long inputs without slowing the whole run.
            const int fraction = static_cast<int>(next(i % 100 == 0 ? 140 : 25));
            for (int d = 0; d < fraction; ++d)
                text += static_cast<char>('0' + next(10));
        }
        // The exponent runs from -70 to 39, so together with up to 19 digits in front the values
        // reach past both ends of the float range.
        if (next(2))
            text += "e" + std::to_string(static_cast<long>(next(110)) - 70);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const float expected = std::strtof(text.c_str(), nullptr);
        // ASSERT stops at the first text that differs; going on could print many thousands of
        // failures with the same cause.
        ASSERT_EQ(bits_of(leading_decimal(text.c_str())), bits_of(expected)) << text;
    }
}

} // namespace

namespace {

// Each way a player writes a line: the value it leaves and the log's words
// for it, if any.
struct GrammarCase {
    const char* what;
    std::string text;
    void (*change)(Settings& expected); // from the defaults; null for none
    std::vector<std::string> words;
};

// Runs each text twice, once for the record it leaves and once for the issues it raises. A row
// with no change and no words thus claims that the line was understood and simply asked for what
// already held, or asked for nothing.
void check_grammar(const std::vector<GrammarCase>& cases) {
    for (const GrammarCase& c : cases) {
        SCOPED_TRACE(c.what);
        Settings expected = default_settings;
        if (c.change != nullptr)
            c.change(expected);
        expect_same(read_text(c.text), expected);
        EXPECT_EQ(issues_of(c.text), c.words);
    }
}

// The first line has 316 characters before its line end and must be ignored to that point. The
// setting after it must still be read.
const std::string long_folder_line =
    "directory \"D:\\" + std::string(300, 'x') + "\\\"\r\nshuffle 1\r\n";

// Blanks may surround a +, but two words without one between them get a message of their own,
// which says what is wrong with Ctrl F5 better than calling it an unknown key. A # starts a
// comment only after a blank: F6# is a bad key name, and a value that is nothing but a comment is
// no value. A refused line keeps what an earlier one set, as F6 in the third key row.
TEST(SettingsGrammar, KeyAndPadValues) {
    check_grammar({
        {"blanks around +", "key_next Ctrl + F5\r\n",
         [](Settings& s) { s.key_next = {0x74, key_modifier_ctrl}; }, {}},
        {"a chord with blanks", "pad_next Back + DPadRight\r\n",
         [](Settings& s) { s.pad_next = 0x0020 | 0x0008; }, {}},
        {"a tab before +", "pad_next Back\t+DPadRight\r\n",
         [](Settings& s) { s.pad_next = 0x0020 | 0x0008; }, {}},
        {"a chord without +", "pad_next Back DPadRight\r\n", nullptr,
         {"line 1: pad_next \"Back DPadRight\" has words not joined by +; none kept"}},
        {"a modifier without +", "key_next Ctrl F5\r\n", nullptr,
         {"line 1: key_next \"Ctrl F5\" has words not joined by +; F5 kept"}},
        {"two keys", "key_next F6 F7\r\n", nullptr,
         {"line 1: key_next \"F6 F7\" has words not joined by +; F5 kept"}},
        {"a key and a word", "key_next F6\r\nkey_next F7 junk\r\n",
         [](Settings& s) { s.key_next = {0x75, 0}; },
         {"line 2: key_next \"F7 junk\" has words not joined by +; F6 kept"}},
        {"a comment after a key", "key_next F6 # mine\r\n",
         [](Settings& s) { s.key_next = {0x75, 0}; }, {}},
        {"a comment after a chord", "pad_title A + B\t# both\r\n",
         [](Settings& s) { s.pad_title = 0x1000 | 0x2000; }, {}},
        {"a # without a blank is part of the value", "key_next F6#\r\n", nullptr,
         {"line 1: key_next \"F6#\" is not a key name; F5 kept"}},
        {"only a comment", "key_next # F6\r\n", nullptr,
         {"line 1: \"key_next # F6\": no value"}},
        {"the reload key", "key_reload Ctrl+F12\r\n",
         [](Settings& s) { s.key_reload = {0x7B, key_modifier_ctrl}; }, {}},
        {"the reload key off", "key_reload F9\r\nkey_reload none\r\n", nullptr, {}},
        {"the rescan key", "key_rescan Ctrl+F11\r\n",
         [](Settings& s) { s.key_rescan = {0x7A, key_modifier_ctrl}; }, {}},
    });
}

// One = between key and value is a separator, with or without blanks around it; a second one
// belongs to the value and makes the switch unreadable. Unknown keys are named without the =, yet
// the line is quoted with it. Section headers are skipped, and only the first is reported for the
// whole file. A bracket that is never closed does not make a header.
TEST(SettingsGrammar, SeparatorsAndSectionHeaders) {
    check_grammar({
        {"key=value", "log=1\r\n", [](Settings& s) { s.log = true; }, {}},
        {"key = value", "key_next = F6\r\n", [](Settings& s) { s.key_next = {0x75, 0}; }, {}},
        {"key= value", "pos_y= 3\r\n", [](Settings& s) { s.pos_y = 3.0f; }, {}},
        {"key =value", "directory =D:\\Music\r\n",
         [](Settings& s) {
             std::strcpy(s.directory, "D:\\Music\\");
             s.directory_set = true;
         },
         {}},
        {"= and nothing", "shuffle =\r\n", nullptr, {"line 1: \"shuffle =\": no value"}},
        {"a second = is the value's", "shuffle == 1\r\n", nullptr,
         {"line 1: shuffle \"= 1\" is not on or off; off kept"}},
        {"= after an unknown key", "volume=1\r\n", nullptr,
         {"line 1: \"volume=1\": no such setting"}},
        {"= after a misspelt key", "shufle=1\r\n", nullptr,
         {"line 1: \"shufle=1\": no such setting (did you mean shuffle?)"}},
        {"section headers: one word for the file",
         "[TuneBridge]\r\nshuffle 1\r\n  [Keys] \r\nkey_next F6\r\n[]\r\n",
         [](Settings& s) {
             s.shuffle = true;
             s.key_next = {0x75, 0};
         },
         {"line 1: \"[TuneBridge]\": section headers are not needed; this one and any others are "
          "skipped"}},
        {"not a header", "[TuneBridge\r\n", nullptr,
         {"line 1: \"[TuneBridge\": no such setting"}},
    });
}

TEST(SettingsGrammar, QuotesAndWhatFollowsThem) {
    check_grammar({
        {"a quoted key", "key_next \"F6\"\r\n", [](Settings& s) { s.key_next = {0x75, 0}; }, {}},
        {"a quoted number", "pos_y \"3\"\r\n", [](Settings& s) { s.pos_y = 3.0f; }, {}},
        {"a quoted decimal", "font_size \"0,8\"\r\n", [](Settings& s) { s.font_size = 0.8f; }, {}},
        {"a quoted switch", "shuffle \"1\"\r\n", [](Settings& s) { s.shuffle = true; }, {}},
        {"a quoted chord", "pad_next \"Back + DPadRight\" # mine\r\n",
         [](Settings& s) { s.pad_next = 0x0020 | 0x0008; }, {}},
        {"a comment after a quoted format", "title_format \"%title%\" # mine\r\n",
         [](Settings& s) {
             std::strcpy(s.title_format, "%title%");
             s.title_format_set = true;
         },
         {}},
        {"a comment right after the quote", "now_playing \"np.txt\"# mine\r\n",
         [](Settings& s) { std::strcpy(s.now_playing, "np.txt"); }, {}},
        {"text after the quote", "now_playing \"np.txt\" mine\r\n",
         [](Settings& s) { std::strcpy(s.now_playing, "np.txt"); },
         {"line 1: now_playing: \"mine\" after the closing quote is not read (a comment starts "
          "with #)"}},
        {"text after a quoted key", "key_next \"F6\" F7 # mine\r\n",
         [](Settings& s) { s.key_next = {0x75, 0}; },
         {"line 1: key_next: \"F7\" after the closing quote is not read (a comment starts with "
          "#)"}},
        {"a bad value says so first", "key_next \"PgDn\" junk\r\n", nullptr,
         {"line 1: key_next \"PgDn\" is not a key name; F5 kept"}},
        {"quotes inside a format", "title_format \"%title% \"live\"\" # mine\r\n",
         [](Settings& s) {
             std::strcpy(s.title_format, "%title% \"live\"");
             s.title_format_set = true;
         },
         {}},
        // Every value ends at a comment; a # inside a word is the value's.
        {"a comment after an unquoted file", "now_playing = nowplaying.txt # for OBS\r\n",
         [](Settings& s) { std::strcpy(s.now_playing, "nowplaying.txt"); }, {}},
        {"a comment after an unquoted folder", "directory D:\\Music\\\t# mine\r\n",
         [](Settings& s) {
             std::strcpy(s.directory, "D:\\Music\\");
             s.directory_set = true;
         },
         {}},
        {"a comment after an unquoted format", "title_format %artist% - %title% # mine\r\n",
         [](Settings& s) {
             std::strcpy(s.title_format, "%artist% - %title%");
             s.title_format_set = true;
         },
         {}},
        {"a # inside a folder", "directory D:\\Mixes #2\\Part#3\\\r\n",
         [](Settings& s) {
             std::strcpy(s.directory, "D:\\Mixes\\");
             s.directory_set = true;
         },
         {}},
        {"a # with no blank before it", "now_playing C:\\Stream#1\\np.txt\r\n",
         [](Settings& s) { std::strcpy(s.now_playing, "C:\\Stream#1\\np.txt"); }, {}},
        {"\" #\" in quotes", "directory \"D:\\Mixes #2\\\" # mine\r\n",
         [](Settings& s) {
             std::strcpy(s.directory, "D:\\Mixes #2\\");
             s.directory_set = true;
         },
         {}},
        {"a file that is only a comment", "now_playing # np.txt\r\n", nullptr,
         {"line 1: \"now_playing # np.txt\": no value"}},
        {"empty quotes are a value", "shuffle \"\"\r\n", nullptr,
         {"line 1: shuffle \"\" is not on or off; off kept"}},
    });
}

TEST(SettingsGrammar, Numbers) {
    // The ends of the messages that most rows share, with the defaults 2 and 0.6 as the values
    // kept. The s after the literals makes them strings, so that they can be joined with +.
    const char* pos_y_range = "(whole numbers from -5 to 11); 2 kept";
    const char* font_size_range = "(0.2 to 2.5, or 0 for the game's own size); 0.6 kept";
    // A value out of range is refused and not moved to the nearest limit. The range is tested
    // before the number is cut to 32 bits: 4294967298 would turn into 2 and pass. An infinite
    // result such as 1e999 is a number out of range, not text that is no number. Size 0 lies
    // outside 0.2 to 2.5 but is allowed, as it stands for the game's own.
    check_grammar({
        {"no number", "pos_y high\r\n", nullptr,
         {"line 1: pos_y \"high\" is not a number "s + pos_y_range}},
        {"only a blank after the key", "pos_y \r\n", nullptr, {"line 1: \"pos_y \": no value"}},
        {"too large to fit", "pos_y 99999999999\r\n", nullptr,
         {"line 1: pos_y \"99999999999\" is out of range "s + pos_y_range}},
        {"past 32 bits to a number in range", "pos_y 4294967298\r\n", nullptr,
         {"line 1: pos_y \"4294967298\" is out of range "s + pos_y_range}},
        {"the lowest", "pos_y -3\r\npos_y -5\r\n", [](Settings& s) { s.pos_y = -5.0f; }, {}},
        {"the highest", "pos_y 9\r\npos_y 11\r\n", [](Settings& s) { s.pos_y = 11.0f; }, {}},
        {"below", "pos_y 4\r\npos_y -6\r\n", [](Settings& s) { s.pos_y = 4.0f; },
         {"line 2: pos_y \"-6\" is out of range (whole numbers from -5 to 11); 4 kept"}},
        {"above", "pos_y 12\r\n", nullptr,
         {"line 1: pos_y \"12\" is out of range "s + pos_y_range}},
        {"a leading number", "pos_y 3abc\r\n", [](Settings& s) { s.pos_y = 3.0f; }, {}},
        {"a sign alone", "pos_y -\r\n", nullptr,
         {"line 1: pos_y \"-\" is not a number "s + pos_y_range}},
        {"empty quotes", "pos_y \"\"\r\n", nullptr,
         {"line 1: pos_y \"\" is not a number "s + pos_y_range}},
        {"font_size negative", "font_size -1\r\n", nullptr,
         {"line 1: font_size \"-1\" is out of range "s + font_size_range}},
        {"font_size huge", "font_size 1e9\r\n", nullptr,
         {"line 1: font_size \"1e9\" is out of range "s + font_size_range}},
        {"font_size past every float", "font_size 1e999\r\n", nullptr,
         {"line 1: font_size \"1e999\" is out of range "s + font_size_range}},
        {"font_size tiny", "font_size 0.01\r\n", nullptr,
         {"line 1: font_size \"0.01\" is out of range "s + font_size_range}},
        {"font_size no number", "font_size big\r\n", nullptr,
         {"line 1: font_size \"big\" is not a number "s + font_size_range}},
        {"font_size 0 is the game's own", "font_size 0\r\n", [](Settings& s) { s.font_size = 0; },
         {}},
        {"font_size at the ends", "font_size 0.3\r\nfont_size 1.25\r\nfont_size 0,2\r\n",
         [](Settings& s) { s.font_size = 0.2f; }, {}},
        {"font_size 2.5", "font_size 2.5\r\n", [](Settings& s) { s.font_size = 2.5f; }, {}},
        {"font_size keeps an earlier value", "font_size 1\r\nfont_size 3\r\n",
         [](Settings& s) { s.font_size = 1.0f; },
         {"line 2: font_size \"3\" is out of range (0.2 to 2.5, or 0 for the game's own size); "
          "1 kept"}},
    });
}

TEST(SettingsGrammar, LinesAndBlanks) {
    // Ten characters of key and blank with 244 letters make 254, the last length that is read; the
    // next line is one longer and is refused.
    const std::string line_254 = "directory " + std::string(244, 'd');
    const std::string line_255 = "directory " + std::string(245, 'd');
    // A line too long is dropped up to its line end, so its tail is never read as a line of its
    // own and the next line keeps its number. A lone CR does not end the line, so it counts
    // towards the length. The quote in the log holds 40 bytes, not 40 characters: one two-byte
    // letter and 38 others fill it, and the following letter is left out whole, not split.
    check_grammar({
        {"a key and blanks", "shuffle \t \r\n", nullptr, {"line 1: \"shuffle \t \": no value"}},
        {"254 characters are read", line_254 + "\r\n",
         [](Settings& s) {
             std::strcpy(s.directory, (std::string(244, 'd') + "\\").c_str());
             s.directory_set = true;
         },
         {}},
        {"254 characters at the end of the file", line_254,
         [](Settings& s) {
             std::strcpy(s.directory, (std::string(244, 'd') + "\\").c_str());
             s.directory_set = true;
         },
         {}},
        {"255 characters are ignored whole", line_255 + "\r\nshow_always 1\r\n",
         [](Settings& s) { s.show_always = true; },
         {"line 1: \"directory dddddddddddddddddddddddddddddd...\": longer than 254 characters, "
          "so the whole line is ignored"}},
        {"the rest is no line of its own", long_folder_line, [](Settings& s) { s.shuffle = true; },
         {"line 1: \"directory \"D:\\xxxxxxxxxxxxxxxxxxxxxxxxxx...\": longer than 254 "
          "characters, so the whole line is ignored"}},
        {"a long line at the end of the file", "shuffle 1\n" + std::string(1000, '#'),
         [](Settings& s) { s.shuffle = true; },
         {"line 2: \"########################################...\": longer than 254 characters, "
          "so the whole line is ignored"}},
        {"a lone CR counts as a character", std::string(254, '#') + "\rshuffle 1\n", nullptr,
         {"line 1: \"########################################...\": longer than 254 characters, "
          "so the whole line is ignored"}},
        {"a long line's quote is cut before a character", "\xC3\xA9" + std::string(38, 'x') +
                                                              "\xC3\xA9" + std::string(300, 'x'),
         nullptr,
         {"line 1: \"\xC3\xA9" + std::string(38, 'x') +
          "...\": longer than 254 characters, so the whole line is ignored"}},
        {"the banner off", "show_banner 0\r\n", [](Settings& s) { s.show_banner = false; }, {}},
        {"the banner on", "show_banner off\r\nshow_banner yes\r\n", nullptr, {}},
    });
}

// title_format and now_playing say whether they are UTF-8; any other
// bytes are the system's code page.
TEST(SettingsGrammar, TextValuesInUtf8OrAnsi) {
    const struct {
        const char* what;
        std::string text;
        bool format_utf8;
        bool now_playing_utf8;
    } cases[] = {
        {"UTF-8", "title_format \"\xE2\x99\xAA %title% \xE2\x99\xAA\"\r\n", true, false},
        {"ANSI", "title_format \"Caf\xE9 %title%\"\r\n", false, false},
        {"ANSI after a byte-order mark", "\xEF\xBB\xBFtitle_format \"Caf\xE9 %title%\"\r\n", false,
         false},
        {"ASCII", "title_format \"%title%\"\r\n", false, false},
        {"a UTF-8 path", "now_playing \"C:\\\xCE\x9A\xCE\xB9\\np.txt\"\r\n", false, true},
        {"an ANSI path", "now_playing C:\\Caf\xE9\\np.txt\r\n", false, false},
        {"each its own", "title_format \"\xC3\xA9 %title%\"\r\nnow_playing \"\xE9.txt\"\r\n", true,
         false},
        {"the last line counts", "title_format \"\xC3\xA9\"\r\ntitle_format \"\xE9\"\r\n", false,
         false},
        {"a format turned off", "title_format \"\xC3\xA9\"\r\ntitle_format default\r\n", false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Settings s = read_text(c.text);
        EXPECT_EQ(s.title_format_utf8, c.format_utf8);
        EXPECT_EQ(s.now_playing_utf8, c.now_playing_utf8);
    }
}

// Writes the byte-order mark and then the two bytes of each unit in the order asked for. Units are
// not checked, so lone surrogates can be written too, and a caller that wants no mark takes off
// the first two bytes.
std::string utf16(const std::u16string& text, bool little_endian) {
    std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += little_endian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// A file saved as UTF-16 reads as the same file in UTF-8, in pieces of any
// size, with its byte-order mark or without one.
TEST(SettingsFile, Utf16IsReadAsUtf8) {
    const std::u16string text =
        u"# mine\r\nshuffle 1\r\ntitle_format \"\u266A %title% \U0001F3B5\"\r\n"
        u"pos_y high\r\nkey_next = Ctrl + F6\r\n";
    const std::string utf8 = "# mine\r\nshuffle 1\r\ntitle_format \"\xE2\x99\xAA %title% "
                             "\xF0\x9F\x8E\xB5\"\r\npos_y high\r\nkey_next = Ctrl + F6\r\n";
    const Settings expected = read_text(utf8);
    // These two checks are on the text used for comparison: it must contain a UTF-8 format and one
    // bad line, or the comparisons below would not cover the flag and the log's words.
    ASSERT_TRUE(expected.title_format_utf8);
    ASSERT_EQ(issues_of(utf8).size(), 1u);
    for (const bool little_endian : {true, false}) {
        for (const bool marked : {true, false}) {
            SCOPED_TRACE(little_endian ? "little-endian" : "big-endian");
            SCOPED_TRACE(marked ? "marked" : "not marked");
            // Without a mark the reader has only the zero bytes of the ASCII letters to recognise
            // the encoding and its byte order by.
            const std::string bytes = utf16(text, little_endian).substr(marked ? 0 : 2);
            expect_same(read_text(bytes), expected);
            EXPECT_EQ(issues_of(bytes), issues_of(utf8));
            // The odd places split a unit in half, and one even place splits the surrogate pair.
            // With a first piece of a single byte the encoding cannot be known yet, so the reader
            // has to wait for more before it decides.
            for (std::size_t split = 0; split <= bytes.size(); ++split) {
                Settings halves = default_settings;
                SettingsReader reader = start_settings_reader(halves);
                feed_settings_reader(reader, bytes.data(), split);
                feed_settings_reader(reader, bytes.data() + split, bytes.size() - split);
                finish_settings_reader(reader);
                expect_same(halves, expected);
            }
        }
    }
}

// A surrogate without its partner becomes U+FFFD, the bytes EF BF BD, and the text around it is
// kept. 0x1A ends a UTF-16 file as it does any other, so the switch after it stays off. A mark is
// dropped only at the start; further on it is an ordinary character.
TEST(SettingsFile, Utf16Oddities) {
    const struct {
        const char* what;
        std::u16string text;
        const char* format; // the title format it leaves
    } cases[] = {
        {"a lone high surrogate", u"title_format \"a\xD800z\"", "a\xEF\xBF\xBDz"},
        {"a lone low surrogate", u"title_format \"a\xDC00z\"", "a\xEF\xBF\xBDz"},
        {"a high surrogate at the end", u"title_format a\xD800", "a\xEF\xBF\xBD"},
        {"0x1A ends the file", u"title_format a\x1A\r\nshuffle 1", "a"},
        {"a mark inside is text", u"title_format \xFEFF", "\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Settings s = read_text(utf16(c.text, true));
        EXPECT_STREQ(s.title_format, c.format);
        EXPECT_FALSE(s.shuffle);
    }
    // Half a unit at the end is dropped; FF or FE alone, or followed by
    // another byte, is the file's own.
    EXPECT_STREQ(read_text(utf16(u"title_format ab", true) + "c").title_format, "ab");
    // FF FD is not a byte-order mark, so both bytes stay in front of the key. The line is quoted
    // with them, and the key is still near enough for a suggestion.
    EXPECT_EQ(issues_of("\xFF\xFDshuffle 1\n"),
              std::vector<std::string>{
                  "line 1: \"\xFF\xFDshuffle 1\": no such setting (did you mean shuffle?)"});
    expect_same(read_text("\xFE"), default_settings);
}

// A zero byte is in no line that can be used: the line is ignored whole and
// named, the zero shown as "?". The start of a file that alternates with
// zeros is UTF-16 without its mark, and nothing else is.
TEST(SettingsFile, NulBytes) {
    // Builds the expected message, so a row has to give only the line's number and its text as
    // shown, with question marks for the zeros.
    const auto ignored = [](unsigned number, const std::string& line) {
        return "line " + std::to_string(number) + ": \"" + line +
               "\": holds a NUL byte (shown as ?), so the whole line is ignored";
    };
    // The s after the literals is needed here: it makes a string of the full length, while a plain
    // literal would end at its first zero. In the last row the UTF-8 mark has settled the
    // encoding, so the zeros that follow are not taken for UTF-16. The LF still ends a line, and
    // the zero behind it becomes a second line of its own.
    check_grammar({
        {"a zero inside a folder",
         "directory C:\\Mu\0sic\r\nshuffle 1\r\n"s,
         [](Settings& s) { s.shuffle = true; },
         {ignored(1, "directory C:\\Mu?sic")}},
        {"a zero inside quotes",
         "directory \"A\0B\"\n"s,
         nullptr,
         {ignored(1, "directory \"A?B\"")}},
        {"a line starting with zero", "\0shuffle 1\n"s, nullptr, {ignored(1, "?shuffle 1")}},
        {"a zero after a value",
         "show_always 1\0garbage\n"s,
         nullptr,
         {ignored(1, "show_always 1?garbage")}},
        {"a zero right after the key",
         "pos_y \0"
         "5\npos_y 6\n"s,
         [](Settings& s) { s.pos_y = 6.0f; },
         {ignored(1, "pos_y ?5")}},
        {"zeros at the end of the file",
         "shuffle 1\r\n"s + std::string(6, '\0'),
         [](Settings& s) { s.shuffle = true; },
         {ignored(2, "??????")}},
        {"a U+0000 in UTF-16",
         utf16(u"shuffle 1\r\npos_y\u0000 3\r\n"s, true),
         [](Settings& s) { s.shuffle = true; },
         {ignored(2, "pos_y? 3")}},
        {"UTF-16 of one character", utf16(u"#", false).substr(2), nullptr, {}},
        {"zeros in the wrong places are no UTF-16",
         "s\0\0h\nshuffle 1\n"s,
         [](Settings& s) { s.shuffle = true; },
         {ignored(1, "s??h")}},
        {"a UTF-8 mark, then UTF-16",
         "\xEF\xBB\xBF"s + utf16(u"shuffle 1\n", true).substr(2),
         nullptr,
         {ignored(1, "s?h?u?f?f?l?e? ?1?"), ignored(2, "?")}},
    });
}

// A file that sets every key to another value than its default.
const char* const every_key_lines[] = {
    "directory \"D:\\Music\\\"\r\n",
    "shuffle 1\r\n",
    "show_always 1\r\n",
    "pos_y 5\r\n",
    "font_size 1.25\r\n",
    "unicode_titles 1\r\n",
    "id3v2 1\r\n",
    "tidy_titles 1\r\n",
    "shuffle_order 1\r\n",
    "key_next F6\r\n",
    "key_previous F7\r\n",
    "key_shuffle F8\r\n",
    "key_title F9\r\n",
    "key_reload Ctrl+F12\r\n",
    "key_rescan Ctrl+F11\r\n",
    "show_shuffle 1\r\n",
    "show_banner 0\r\n",
    "pad_next A\r\n",
    "pad_previous B\r\n",
    "pad_shuffle X\r\n",
    "pad_title Y\r\n",
    "log 1\r\n",
    "subfolders 1\r\n",
    "library_cache 1\r\n",
    "title_format \"\xE2\x99\xAA %title%\"\r\n",
    "now_playing \"np \xE2\x99\xAA.txt\"\r\n",
    "now_playing_json \"\xE2\x99\xAA.json\"\r\n",
    "cover_art \"cover.png\"\r\n",
    "replay_gain track\r\n",
    "replay_gain_preamp 3\r\n",
    "resume 1\r\n",
    "key_volume_up Ctrl+Up\r\n",
    "key_volume_down 0x6D\r\n",
    "key_next_album Ctrl+F5\r\n",
    "key_previous_album Alt+PageUp\r\n",
    "pad_next_album LB+DPadRight\r\n",
    "pad_previous_album Back+LB+DPadLeft\r\n",
};

// Each key's reset takes every field it sets and no other: the record with
// every key set, all but one reset, is the file of that one key's line.
TEST(SettingsReload, EachKeyResetsItsOwnFieldsAlone) {
    std::string every_key;
    SettingKeys all = 0;
    for (const char* line : every_key_lines) {
        every_key += line;
        // The set gathers the key of each line; a line whose key was not recognised would leave a
        // bit missing or set one beyond the table.
        all |= SettingKeys{1} << line_setting_key(line);
    }
    // The right side has a one for each place in the table, so a new key must also get a line
    // above before this test goes on.
    ASSERT_EQ(all, (SettingKeys{1} << setting_key_count) - 1) << "every key has its line";
    for (const char* line : every_key_lines) {
        SCOPED_TRACE(line);
        Settings s = read_text(every_key);
        // Only the key of this line is given as named, so all others are reset. A reset that takes
        // too little leaves a value behind, and one that takes too much spoils this key's own;
        // both show in the comparison.
        reset_settings_not_named(s, SettingKeys{1} << line_setting_key(line), default_settings);
        expect_same(s, read_text(line));
    }
    Settings none = read_text(every_key);
    // With no key named, each field must go back, which leaves the plain defaults.
    reset_settings_not_named(none, 0, default_settings);
    expect_same(none, default_settings);
}

// Only the key is looked at, not whether the value is any good: Pos_Y high names pos_y. That lets
// a reload tell a key with a bad value from one left out. Comments, blank lines, section headers
// and misspelt keys give setting_key_count, one past the last place.
TEST(SettingsReload, TheKeyALineNames) {
    const struct {
        const char* line;
        const char* key; // null for none
    } cases[] = {
        {"Pos_Y high\n", "pos_y"},
        {"key_next = F6", "key_next"},
        {"  shuffle\n", "shuffle"},
        {"# shuffle 1\n", nullptr},
        {"shufle 1\n", nullptr},
        {"[shuffle]\n", nullptr},
        {" \t\n", nullptr},
    };
    for (const auto& c : cases) {
        const std::size_t place = line_setting_key(c.line);
        if (c.key == nullptr)
            EXPECT_EQ(place, setting_key_count) << c.line;
        else
            EXPECT_STREQ(place < setting_key_count ? setting_key_name(place) : "(none)", c.key)
                << c.line;
    }
}

// A reload as the module makes one: the file read over the running values,
// as the start-up read started.
struct Reloaded {
    Settings settings;
    SettingKeys waiting; // the keys that wait for the next start, changed
    unsigned issues;     // lines handed on as of no use
};
// The steps must keep this order. The file is read over a copy of the running settings, so a line
// that cannot be used leaves the running value. Settling needs the complete set of named keys and
// so follows the finish, and it compares the file's values with the started ones. Only then are
// the running values put back for the keys that wait, or there would be no change left to find.
Reloaded reload(const std::string& started_text, const Settings& running, const std::string& file) {
    // What was read at the start serves for comparison, not what runs now, because the running
    // settings may have changed since without any change in the file.
    const Settings started = read_text(started_text);
    Reloaded r{running, 0, 0};
    reload_base(r.settings, default_settings);
    SettingsReader reader = start_settings_reader(
        r.settings, [](void* count, const SettingsIssue&) { ++*static_cast<unsigned*>(count); },
        &r.issues);
    feed_settings_reader(reader, file.data(), file.size());
    finish_settings_reader(reader);
    r.waiting = settle_reloaded_settings(r.settings, reader.named, default_settings, started);
    keep_waiting_settings(r.settings, running);
    return r;
}

TEST(SettingsReload, AsIfTheGameWereStartingWithTheFile) {
    const std::string started = "directory \"D:\\Music\\\"\r\nid3v2 1\r\nshuffle 1\r\n"
                                "pos_y 5\r\nkey_next F6\r\ntitle_format \"%title%\"\r\n";
    Settings running = read_text(started);
    // The shuffle key switched it off; start-up gave the folder its short name.
    running.shuffle = false;
    // The last argument is the length of the short name, ten characters; the final backslash is
    // added by the function.
    set_directory(running, "D:\\MUSIC~1", 10);
    // This line is dropped for its length, but its key must still count as named; otherwise the
    // running title format would go back to its default.
    const std::string too_long = "title_format \"" + std::string(300, 'x') + "\"\r\n";
    // A key left out returns to its default, while a key with a bad value keeps the running one.
    // Keys that wait leave the record unchanged and are only reported. In the last row shuffle was
    // 1 at the start and now falls to its default of off, so it waits, though the running switch
    // was already off.
    const struct {
        const char* what;
        std::string file;
        void (*change)(Settings& s); // the running settings it leaves changed
        SettingKeys waiting;
        unsigned issues;
    } cases[] = {
        {"the same file", started, nullptr, 0, 0},
        {"a key left out goes back to its default",
         "directory \"D:\\Music\\\"\r\nid3v2 1\r\nshuffle 1\r\npos_y 5\r\n",
         [](Settings& s) {
             s.key_next = default_settings.key_next;
             std::memset(s.title_format, 0, sizeof s.title_format);
             s.title_format_set = false;
         },
         keys({}), 0},
        {"new values of the keys that take them at once",
         started + "pos_y 7\r\nkey_next Ctrl+F6\r\nshow_banner 0\r\nlog 1\r\n",
         [](Settings& s) {
             s.pos_y = 7.0f;
             s.key_next = {0x75, key_modifier_ctrl};
             s.show_banner = false;
             s.log = true;
         },
         0, 0},
        {"lines that cannot be used keep the running values",
         started + "pos_y high\r\nkey_next Ctrl F7\r\n" + too_long, nullptr, 0, 3},
        {"lines that cannot be used alone keep the running values",
         "directory \"D:\\Music\\\"\r\nid3v2 1\r\nshuffle 1\r\npos_y high\r\nkey_next junk\r\n" +
             too_long,
         nullptr, 0, 3},
        {"the keys the list is built with wait for the next start",
         "directory \"E:\\\"\r\nid3v2 0\r\nshuffle 1\r\nshuffle_order 1\r\nreplay_gain album\r\n"
         "pos_y 5\r\nkey_next F6\r\ntitle_format \"%title%\"\r\n",
         nullptr, keys({"directory", "id3v2", "shuffle_order", "replay_gain"}), 0},
        {"a folder of \"default\" is the game's own",
         "directory default\r\nid3v2 1\r\nshuffle 1\r\npos_y 5\r\nkey_next F6\r\n"
         "title_format \"%title%\"\r\n",
         nullptr, keys({"directory"}), 0},
        {"keys left out that wait", "pos_y 5\r\nkey_next F6\r\ntitle_format \"%title%\"\r\n",
         nullptr, keys({"directory", "id3v2", "shuffle"}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The expectation starts from the running settings, so a row with no change claims that
        // the reload left each compared field alone.
        Settings expected = running;
        if (c.change != nullptr)
            c.change(expected);
        const Reloaded r = reload(started, running, c.file);
        expect_same(r.settings, expected);
        EXPECT_EQ(r.waiting, c.waiting);
        EXPECT_EQ(r.issues, c.issues);
    }
}

// The note takes its value from the record it is given, in the words a settings line would use: on
// or off for a switch, the folder with its added backslash, and default when none is set. An empty
// file therefore shows the default of the key asked for.
TEST(SettingsReload, TheLogNotesAValueThatWaits) {
    const struct {
        const char* file;
        const char* key;
        const char* note;
    } cases[] = {
        {"directory \"D:\\Music\"", "directory",
         "directory \"D:\\Music\\\" takes effect at the next start"},
        {"", "directory", "directory \"default\" takes effect at the next start"},
        {"id3v2 1", "id3v2", "id3v2 on takes effect at the next start"},
        {"", "shuffle", "shuffle off takes effect at the next start"},
        {"shuffle_order yes", "shuffle_order", "shuffle_order on takes effect at the next start"},
        {"replay_gain album", "replay_gain", "replay_gain album takes effect at the next start"},
        {"replay_gain_preamp -4.5", "replay_gain_preamp",
         "replay_gain_preamp -4.5 dB takes effect at the next start"},
        {"", "resume", "resume off takes effect at the next start"},
    };
    for (const auto& c : cases) {
        // A bare key name is a line without a value, which is enough to find its place.
        const std::size_t place = line_setting_key(c.key);
        ASSERT_LT(place, setting_key_count) << c.key;
        EXPECT_TRUE(waits_for_next_start(place)) << c.key;
        char note[400];
        describe_waiting_setting(read_text(c.file), place, note, sizeof note);
        EXPECT_STREQ(note, c.note);
    }
    // These keys take a new value at once, so they must not be held back; the list has display,
    // logging, key and pad settings in it.
    for (const char* at_once : {"pos_y", "log", "now_playing", "key_reload", "key_rescan",
                                "show_banner", "key_volume_up", "key_volume_down",
                                "key_next_album", "pad_previous_album"})
        EXPECT_FALSE(waits_for_next_start(line_setting_key(at_once))) << at_once;
}

} // namespace
