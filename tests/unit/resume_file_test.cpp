/*
 * Checks the small text file that holds a resume point: a folder, a track, a position and, if
 * there is one, a volume. Points are composed into lines with a fixed order and CR LF ends, then
 * parsed back and compared. The reader is looser than the writer, taking the lines in another
 * order and with other line ends, but it answers each kind of damage with a problem of its own.
 */
#include "library/resume_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Starts from a zeroed point, so has_volume is false unless a test sets it. The copies are not
// bounded: folder and track must each be shorter than resume_path_room to leave space for the
// terminator.
ResumePoint point_of(const std::string& folder, const std::string& track, std::uint32_t position) {
    ResumePoint point{};
    std::strcpy(point.folder, folder.c_str());
    std::strcpy(point.track, track.c_str());
    point.position_ms = position;
    return point;
}

std::string composed(const ResumePoint& point) {
    // The buffer is twice the largest file, so a text longer than resume_file_most would show its
    // true length and fail the size check in the test that reads it back.
    char out[2 * resume_file_most];
    // The string is built from the returned length, so nothing here depends on a terminator; a
    // length of 0 gives an empty string.
    return std::string(out, compose_resume_file(point, out, sizeof out));
}

// The volume line is written only when has_volume is set, and it comes last.
TEST(ResumeFile, ComposesThreeLines) {
    EXPECT_EQ(composed(point_of("D:\\Music\\", "Artist\\01 Song.mp3", 83250)),
              "folder=D:\\Music\\\r\ntrack=Artist\\01 Song.mp3\r\nposition_ms=83250\r\n");
    ResumePoint with_volume = point_of("D:\\", "a.mp3", 5);
    with_volume.has_volume = true;
    with_volume.volume_db = -4;
    EXPECT_EQ(composed(with_volume),
              "folder=D:\\\r\ntrack=a.mp3\r\nposition_ms=5\r\nvolume_db=-4\r\n");
}

// What is composed reads back as it was, at the ends of the rooms too.
TEST(ResumeFile, ReadsBackWhatItComposed) {
    // The second track has an = in its name, so a line must be split at its first = alone. The
    // third point fills both rooms to their last character, which makes the longest text there can
    // be once the volume is added.
    const ResumePoint points[] = {
        point_of("C:\\Games\\GTA3\\MP3\\", "a.mp3", 0),
        point_of("D:\\\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0\\",
                 "\xE6\x9D\xB1\xE4\xBA\xAC\\x=y.mp3", UINT32_MAX),
        point_of(std::string(resume_path_room - 1, 'f'), std::string(resume_path_room - 1, 't'),
                 4000000000u),
    };
    // The point is taken by copy because the loop below changes its volume and the table is
    // constant.
    for (ResumePoint point : points) {
        // Each with no volume, and with the longest the reader takes.
        for (const bool volume : {false, true}) {
            point.has_volume = volume;
            point.volume_db = volume ? -999 : 0;
            const std::string text = composed(point);
            ASSERT_FALSE(text.empty());
            EXPECT_LE(text.size(), resume_file_most);
            ResumePoint read{};
            ASSERT_EQ(parse_resume_file(text.data(), text.size(), read), ResumeFileProblem::none)
                << text;
            EXPECT_STREQ(read.folder, point.folder);
            EXPECT_STREQ(read.track, point.track);
            EXPECT_EQ(read.position_ms, point.position_ms);
            EXPECT_EQ(read.has_volume, point.has_volume);
            EXPECT_EQ(read.volume_db, point.volume_db);
        }
    }
}

TEST(ResumeFile, ComposesNothingThatDoesNotFit) {
    const ResumePoint point = point_of("D:\\", "a.mp3", 12);
    // The text is 41 bytes: 12 for the folder line, 13 for the track and 16 for the position. A
    // room of exactly that size is enough, so no space for a terminator is asked for, and one byte
    // less gives 0 and not a cut file.
    const std::size_t whole = composed(point).size();
    char out[64];
    EXPECT_EQ(compose_resume_file(point, out, whole - 1), 0u);
    EXPECT_EQ(compose_resume_file(point, out, whole), whole);
    EXPECT_EQ(compose_resume_file(point, out, 0), 0u);
}

// A key that is not known is passed over, so volume=7 does no harm and is not taken for volume_db.
// This differs from a line with no key at all, which is refused as not_a_line.
TEST(ResumeFile, TakesWhatAnEditorMakesOfIt) {
    const char* const texts[] = {
        "folder=D:\\M\\\ntrack=a.mp3\nposition_ms=5", // LF alone
        ("\xEF\xBB\xBF"
         "folder=D:\\M\\\r\ntrack=a.mp3\r\nposition_ms=5\r\n"),           // a byte-order mark
        "\r\nposition_ms=5\r\n\r\ntrack=a.mp3\r\nfolder=D:\\M\\\r\n\r\n", // another order, blanks
        "volume=7\r\nfolder=D:\\M\\\r\ntrack=a.mp3\r\nposition_ms=5\r\n", // a line of a later
                                                                          // version
    };
    for (const char* text : texts) {
        ResumePoint point{};
        ASSERT_EQ(parse_resume_file(text, std::strlen(text), point), ResumeFileProblem::none)
            << text;
        EXPECT_STREQ(point.folder, "D:\\M\\");
        EXPECT_STREQ(point.track, "a.mp3");
        EXPECT_EQ(point.position_ms, 5u);
    }
}

// Each row damages one thing in an otherwise good file. Control characters inside a line, a tab or
// a lone CR included, are answered as not_utf8. Keys must match in case, so Folder= leaves the
// file with no folder. A position is digits alone up to 4294967295, and a second line of the same
// key is refused even if it says the same.
TEST(ResumeFile, NamesWhatIsWrong) {
    const std::string ok_folder = "folder=D:\\M\\\r\n";
    const std::string ok_track = "track=a.mp3\r\n";
    const std::string ok_position = "position_ms=5\r\n";
    // The text is a std::string because one row holds a zero byte: its length of 15 is given by
    // hand, as a plain literal would end at the zero.
    const struct {
        std::string text;
        ResumeFileProblem problem;
    } cases[] = {
        {"", ResumeFileProblem::empty},
        {"\r\n\n", ResumeFileProblem::empty},
        {std::string(resume_file_most + 1, 'x'), ResumeFileProblem::too_long},
        {ok_folder + "track=a\xFF.mp3\r\n" + ok_position, ResumeFileProblem::not_utf8},
        {ok_folder + "track=a\xC0\xAF.mp3\r\n" + ok_position, ResumeFileProblem::not_utf8},
        {ok_folder + std::string("track=a\0b.mp3\r\n", 15) + ok_position,
         ResumeFileProblem::not_utf8},
        {ok_folder + "track=a\tb\r\n" + ok_position, ResumeFileProblem::not_utf8},
        {ok_folder + "track=a.mp3\rposition_ms=5\r\n", ResumeFileProblem::not_utf8},
        {ok_folder + ok_track + "garbage\r\n" + ok_position, ResumeFileProblem::not_a_line},
        {ok_folder + ok_track + "=5\r\n" + ok_position, ResumeFileProblem::not_a_line},
        {ok_folder + ok_track + ok_position + ok_track, ResumeFileProblem::repeated},
        {ok_folder + ok_track + ok_position + "folder=E:\\\r\n", ResumeFileProblem::repeated},
        {ok_track + ok_position, ResumeFileProblem::no_folder},
        {"folder=\r\n" + ok_track + ok_position, ResumeFileProblem::no_folder},
        {"folder=" + std::string(resume_path_room, 'f') + "\r\n" + ok_track + ok_position,
         ResumeFileProblem::no_folder},
        {ok_folder + ok_position, ResumeFileProblem::no_track},
        {ok_folder + "track=\r\n" + ok_position, ResumeFileProblem::no_track},
        {ok_folder + ok_track, ResumeFileProblem::no_position},
        {"Folder=D:\\\r\n" + ok_track + ok_position, ResumeFileProblem::no_folder},
        {ok_folder + ok_track + "position_ms=\r\n", ResumeFileProblem::bad_position},
        {ok_folder + ok_track + "position_ms=-5\r\n", ResumeFileProblem::bad_position},
        {ok_folder + ok_track + "position_ms= 5\r\n", ResumeFileProblem::bad_position},
        {ok_folder + ok_track + "position_ms=5.5\r\n", ResumeFileProblem::bad_position},
        {ok_folder + ok_track + "position_ms=4294967296\r\n", ResumeFileProblem::bad_position},
        {ok_folder + ok_track + "position_ms=99999999999999999999\r\n",
         ResumeFileProblem::bad_position},
        {ok_folder + ok_track + ok_position + "volume_db=\r\n", ResumeFileProblem::bad_volume},
        {ok_folder + ok_track + ok_position + "volume_db=-\r\n", ResumeFileProblem::bad_volume},
        {ok_folder + ok_track + ok_position + "volume_db=+2\r\n", ResumeFileProblem::bad_volume},
        {ok_folder + ok_track + ok_position + "volume_db=1000\r\n", ResumeFileProblem::bad_volume},
        {ok_folder + ok_track + ok_position + "volume_db=4 dB\r\n", ResumeFileProblem::bad_volume},
        {ok_folder + ok_track + ok_position + "volume_db=2\r\nvolume_db=2\r\n",
         ResumeFileProblem::repeated},
    };
    for (const auto& c : cases) {
        ResumePoint point{};
        EXPECT_EQ(parse_resume_file(c.text.data(), c.text.size(), point), c.problem) << c.text;
        // Each problem, whatever the row, must have some words for the log.
        EXPECT_GT(std::strlen(describe_resume_file_problem(c.problem)), 0u);
    }
    ResumePoint point{};
    // The largest position accepted, one below the 4294967296 refused in the table.
    const std::string most = ok_folder + ok_track + "position_ms=4294967295\r\n";
    ASSERT_EQ(parse_resume_file(most.data(), most.size(), point), ResumeFileProblem::none);
    EXPECT_EQ(point.position_ms, UINT32_MAX);
    EXPECT_FALSE(point.has_volume) << "a file of an earlier version keeps no volume";
    // The same text with one more line, parsed into the same point, must turn has_volume from
    // false to true.
    const std::string volume = most + "volume_db=-32\r\n";
    ASSERT_EQ(parse_resume_file(volume.data(), volume.size(), point), ResumeFileProblem::none);
    EXPECT_TRUE(point.has_volume);
    EXPECT_EQ(point.volume_db, -32);
}

} // namespace
