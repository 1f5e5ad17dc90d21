/*
 * Checks the log text for a walk through the MP3 folder: the lines describe_walk makes from its
 * findings, and the single line no_tracks_line writes when there is nothing to play. The tests
 * fill a zeroed WalkFindings by hand, partly through add_format and add_named, and describe
 * gathers the lines in the order they are given. Whole lines are compared, so a change of wording
 * must be made here as well.
 */
#include "catalogue/walk_log_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

Lines describe(const WalkFindings& f, std::uint32_t ms) {
    Lines lines;
    // The callback captures nothing, so the list reaches it through the context pointer. Each line
    // is copied into a string and need not outlive the call.
    describe_walk(
        f, ms,
        [](void* context, const char* line) { static_cast<Lines*>(context)->push_back(line); },
        &lines);
    return lines;
}

// Raises the extension's own count and the total for LeftOut::format together, so that the two
// agree. Neither the next free place nor the length of the extension is checked, so a test must
// stay within the room of both arrays.
void add_format(WalkFindings& f, FormatCounts& counts, const char* extension, std::uint32_t count) {
    FormatCount& kind = counts.kinds[counts.kind_count++];
    std::strcpy(kind.extension, extension);
    kind.count = count;
    f.left_out[static_cast<int>(LeftOut::format)] += count;
}

// Records only the path and its reason. The count for that reason is not raised here, so a test
// sets it in left_out itself.
void add_named(WalkFindings& f, const char* path, LeftOut reason) {
    NamedLeftOut& named = f.named[f.named_count++];
    std::strcpy(named.path, path);
    named.reason = reason;
}

TEST(WalkLogText, AWalkThatLeftNothingOutGivesTheTimeAndTheFoldersOnly) {
    WalkFindings f = {};
    f.folders_walked = 1;
    EXPECT_EQ(describe(f, 7),
              (Lines{"List build: 7 ms; folders walked: 1, the MP3 folder included"}));
}

TEST(WalkLogText, EachReasonItsCountTheFirstByPathAndTheRestCounted) {
    WalkFindings f = {};
    f.folders_walked = 37;
    // The kinds are added out of order on purpose: the lines list them by falling count, and equal
    // counts keep the order they were added in, so OGG 3 comes before M4A 3 and (none) 1 before
    // INI 1.
    add_format(f, f.audio_formats, "OGG", 3);
    add_format(f, f.audio_formats, "FLAC", 12);
    add_format(f, f.other_files, "(none)", 1);
    add_format(f, f.audio_formats, "M4A", 3);
    add_format(f, f.other_files, "JPG", 4);
    add_format(f, f.other_files, "INI", 1);
    // Files counted without an extension of their own come last as "other", even where their 2 is
    // more than the 1 before them. The format total is raised by hand to match.
    f.other_files.others = 2;
    f.left_out[static_cast<int>(LeftOut::format)] += 2;
    // These six counts make 2 + 1 + 1 + 3 + 1 + 1 = 9. Three of them are named by path below,
    // which leaves the 6 of the closing line; the 26 files left out for their format are not in
    // it.
    f.left_out[static_cast<int>(LeftOut::no_short_name)] = 2;
    f.left_out[static_cast<int>(LeftOut::path_too_long)] = 1;
    f.left_out[static_cast<int>(LeftOut::folder_not_opened)] = 1;
    f.left_out[static_cast<int>(LeftOut::not_a_track)] = 3;
    f.left_out[static_cast<int>(LeftOut::reached_twice)] = 1;
    f.left_out[static_cast<int>(LeftOut::too_deep)] = 1;
    add_named(f, "Кино.mp3", LeftOut::no_short_name);
    add_named(f, "Rock\\Broken.mp3", LeftOut::not_a_track);
    add_named(f, "Rock\\Loop\\", LeftOut::reached_twice);

    EXPECT_EQ(describe(f, 412),
              (Lines{
                  "List build: 412 ms; folders walked: 37, the MP3 folder included",
                  "Left out, audio formats the game does not play: FLAC 12, OGG 3, M4A 3",
                  "Left out, other files (pictures, text, playlists and the like): JPG 4, "
                  "(none) 1, INI 1, other 2",
                  "Left out, names with letters the game cannot use and no short name: 2",
                  "Left out, paths too long for the game (over 259 characters with the folder): 1",
                  "Left out, folders that could not be opened: 1",
                  "Left out, files the game could not open as a track: 3",
                  "Left out, folders reached a second time (through a link or a loop): 1",
                  "Left out, folders below 16 levels: 1",
                  "Left out: Кино.mp3 (letters the game cannot use, and no short name)",
                  "Left out: Rock\\Broken.mp3 (the game could not open it as a track)",
                  "Left out: Rock\\Loop\\ (folder reached a second time)",
                  // The formats are told by their extensions, not in the rest.
                  "... and 6 more left out",
              }));
}

// A folder of covers and desktop.ini files has nothing to convert; one of
// FLAC files has nothing else.
TEST(WalkLogText, EachKindOfFileHasItsLineOnlyWhenThereAreAny) {
    WalkFindings pictures = {};
    add_format(pictures, pictures.other_files, "JPG", 2);
    add_format(pictures, pictures.other_files, "INI", 1);
    EXPECT_EQ(describe(pictures, 3),
              (Lines{"List build: 3 ms; folders walked: 0, the MP3 folder included",
                     "Left out, other files (pictures, text, playlists and the like): JPG 2, "
                     "INI 1"}));
    WalkFindings audio = {};
    // No kind is listed here, only the rest, and that alone must be enough to bring the audio
    // line.
    audio.audio_formats.others = 1;
    audio.left_out[static_cast<int>(LeftOut::format)] = 1;
    EXPECT_EQ(describe(audio, 3),
              (Lines{"List build: 3 ms; folders walked: 0, the MP3 folder included",
                     "Left out, audio formats the game does not play: other 1"}));
}

// Nothing is left out, so the line on the files below directly follows the one with the time. One
// file takes the singular wording and 37 the plural; with none the line is dropped and only the
// first remains.
TEST(WalkLogText, WithSubfoldersOffTheFilesBelowAreCounted) {
    WalkFindings f = {};
    f.folders_walked = 1;
    f.files_below = 1;
    // The game may not open each of them: the line promises no number of
    // tracks.
    EXPECT_EQ(describe(f, 3).back(),
              "The folders inside the MP3 folder hold 1 file named like a track (.mp3, .wav, "
              ".lnk): subfolders 1 plays it if the game can open it");
    f.files_below = 37;
    EXPECT_EQ(describe(f, 3).back(),
              "The folders inside the MP3 folder hold 37 files named like tracks (.mp3, .wav, "
              ".lnk): subfolders 1 plays those the game can open");
    f.files_below = 0;
    EXPECT_EQ(describe(f, 3).size(), 1u);
}

TEST(WalkLogText, AListBuildWithoutTracksSaysWhy) {
    const struct {
        EmptyFolder why;
        const char* line;
    } cases[] = {
        {EmptyFolder::missing,
         "The MP3 player has no tracks: none found in D:\\Music\\ (the folder does not exist)"},
        {EmptyFolder::a_file,
         "The MP3 player has no tracks: none found in D:\\Music\\ (it is a file, not a folder)"},
        {EmptyFolder::not_opened, "The MP3 player has no tracks: none found in D:\\Music\\ (the "
                                  "folder could not be opened)"},
        {EmptyFolder::nothing_to_play, "The MP3 player has no tracks: none found in D:\\Music\\ "
                                       "(it holds no file the game could play)"},
    };
    for (const auto& c : cases) {
        // One buffer of walk_line_room must hold the longest of these lines with its zero. The
        // length returned does not count that zero, and the folder is shown as passed, with its
        // closing backslash.
        char line[walk_line_room];
        EXPECT_EQ(no_tracks_line(line, sizeof line, "D:\\Music\\", c.why), std::strlen(c.line));
        EXPECT_STREQ(line, c.line);
    }
}

} // namespace
