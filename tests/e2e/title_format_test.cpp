// Titles in a format of the player's own over every kind of tag, and the
// now-playing file that a streaming program reads.
#include "tests/e2e/playback.h"
#include "tests/support/id3v2_file.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using e2e::current_index;
using e2e::mp3_file;
using e2e::tag_block;
namespace v2 = id3v2_file;

// An ID3v1.1 block: the comment's last two bytes a zero and the track.
std::string id3v11_block(const std::string& title, const std::string& artist,
                         const std::string& album, const std::string& year, char track) {
    // In a 128-byte ID3v1 block the mark takes 3 bytes and title, artist and album 30 each, so the
    // year starts at 93. It must be exactly four characters, or the bytes after it would shift.
    // The comment runs from 97 to 126, which puts the zero at 125 and the track at 126.
    std::string block = tag_block(title, artist, album);
    block.replace(93, 4, year);
    block[125] = '\0';
    block[126] = track;
    return block;
}

// Wraps the frames in a whole tag of the same version, to be put before the audio. The texts go in
// as UTF-8.
std::string v2_tag(int version, const std::vector<std::pair<const char*, std::string>>& frames) {
    std::string bytes;
    for (const auto& [id, text] : frames)
        bytes += v2::frame(version, id, v2::utf8_text(text));
    return v2::tag(version, bytes);
}

// The tracks differ in what they lack: the 2.4 one has no artist, the intro no tag, and the linked
// one an album but neither title nor year. The linked file lies outside MP3, so it gets into the
// list through its shortcut.
void write_folder(const standin::WorkDir& dir) {
    dir.write_file("MP3\\a v11.mp3",
                   mp3_file(id3v11_block("Harbour Lights", "Lena Marsh", "Tides", "1998", 3)));
    dir.write_file("MP3\\b v23.mp3", v2_tag(3, {{"TIT2", "Song"},
                                                {"TPE1", "Band"},
                                                {"TALB", "Album 23"},
                                                {"TYER", "2003"},
                                                {"TRCK", "04/10"}}) +
                                         mp3_file());
    dir.write_file("MP3\\c v24.mp3", v2_tag(4, {{"TIT2", "Solo Title"},
                                                {"TALB", "Album 24"},
                                                {"TDRC", "2024-01-02"},
                                                {"TRCK", "12"}}) +
                                         mp3_file());
    dir.write_file("MP3\\07 intro.mp3", mp3_file());
    dir.write_file("Music\\linked.mp3", v2_tag(4, {{"TALB", "Linked Album"}}) + mp3_file());
    dir.add_shortcut("Link.mp3.lnk", "Music\\linked.mp3");
}

// A bracketed group drops out when its field has no value, and groups can nest. With an album but
// no year, "[ (%album%[, %year%])]" gives " (Linked Album)", and with no album the whole group
// goes, brackets, year and all.
constexpr char format_line[] = "title_format \"[%artist% - ]%title%[ (%album%[, %year%])][ "
                               "#%track%] <%file%> %index%/%count%\"\r\n";

struct FormatCase {
    const char* name;
    const char* settings;
    std::map<std::string, std::string> drawn; // by file name; "#" stands for the index
};
// gtest finds this by the argument's type and prints the name in messages, where it would
// otherwise print the bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// The same five files under two settings. With id3v2 off, the 2.3 and 2.4 tags are passed over and
// the names serve as titles, while the ID3v1.1 block is still read. With tidy_titles off, the
// names keep their extension. A track of "04/10" is drawn as 4, and a date of "2024-01-02" as the
// year 2024.
const FormatCase format_cases[] = {
    {"Id3v2Tidy",
     "id3v2 1\r\ntidy_titles 1\r\n",
     {{"a v11.mp3", "Lena Marsh - Harbour Lights (Tides, 1998) #3 <a v11> @/5"},
      {"b v23.mp3", "Band - Song (Album 23, 2003) #4 <b v23> @/5"},
      {"c v24.mp3", "Solo Title (Album 24, 2024) #12 <c v24> @/5"},
      {"07 intro.mp3", "07 intro <07 intro> @/5"},
      {"Link.mp3.lnk", "linked (Linked Album) <linked> @/5"}}},
    {"Id3v1",
     "",
     {{"a v11.mp3", "Lena Marsh - Harbour Lights (Tides, 1998) #3 <a v11.mp3> @/5"},
      {"b v23.mp3", "b v23.mp3 <b v23.mp3> @/5"},
      {"c v24.mp3", "c v24.mp3 <c v24.mp3> @/5"},
      {"07 intro.mp3", "07 intro.mp3 <07 intro.mp3> @/5"},
      {"Link.mp3.lnk", "linked.mp3 <linked.mp3> @/5"}}},
};

class Formats : public e2e::Playback, public testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, EveryKindOfTrack) {
    write_folder(dir_);
    // The format line comes last, after settings that are empty or end in a line break of their
    // own.
    load(std::string(GetParam().settings) + format_line);
    build_list();
    const std::vector<std::string> names = standin::host_list_names();
    ASSERT_EQ(names.size(), GetParam().drawn.size());
    // The advance wraps at the end of the list, so as many steps as there are tracks visit each of
    // them once, wherever playing starts.
    for (std::size_t step = 0; step < names.size(); ++step) {
        advance();
        const std::string& name = names[current_index()];
        std::string expected = GetParam().drawn.at(name);
        // The '@' in the expected text marks the place of the track's number, counted from 1. The
        // '#' belongs to the format and is drawn as it is.
        expected.replace(expected.find('@'), 1, std::to_string(current_index() + 1));
        EXPECT_EQ(standin::drawn_title().text, expected) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, Formats, testing::ValuesIn(format_cases),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             // gtest makes the name part of the test's own name, so it may hold
                             // letters, digits and underscores but no spaces.
                             return info.param.name;
                         });

// A settings file saved as UTF-8, as Notepad saves it: the format's own
// letters go through the font mapping on screen, and to the file as they are.
TEST(FormatInUtf8, OnScreenAndInTheFile) {
    standin::install();
    standin::WorkDir dir;
    dir.write_file("MP3\\a.mp3", mp3_file(tag_block("Harbour Lights", "Lena Marsh")));
    // The file starts with the three-byte UTF-8 mark, which must not become part of the first
    // setting's name.
    dir.write_file("tunebridge.cfg",
                   "\xEF\xBB\xBFtitle_format \"\xE2\x99\xAA %title% \xC3\xA9\"\r\n"
                   "now_playing \"np.txt\"\r\n");
    ASSERT_NE(standin::load_module(), nullptr);
    standin::call_site(host::list_build_call_site);
    standin::call_site(host::advance_site);
    // The first sign of the format is drawn as "?", while the accented letter after the title
    // survives. The file keeps both.
    EXPECT_EQ(standin::drawn_title().text, "? Harbour Lights \xC3\xA9");
    EXPECT_EQ(standin::read_file(dir.path() + "\\np.txt"),
              "\xE2\x99\xAA Harbour Lights \xC3\xA9\r\n");
}

using FormatLength = e2e::Playback;

TEST_F(FormatLength, ComesFromTheHostRecord) {
    load("title_format \"%file%[ %length%]\"\r\n");
    // Lengths are in milliseconds and cut down to whole seconds: 3723999 is 1:02:03 and 999 is
    // 0:00. A length of 0 counts as none, so its group drops out together with the space in it.
    standin::set_host_tracks({{"a.mp3", std::nullopt, 245000},
                              {"b.mp3", std::nullopt, 3723999},
                              {"c.mp3", std::nullopt, 0},
                              {"d.mp3", std::nullopt, 999}});
    // The first advance leaves a.mp3 for the next track, so the order starts at b.mp3 and wraps to
    // a.mp3 at the end.
    const char* expected[] = {"b.mp3 1:02:03", "c.mp3", "d.mp3 0:00", "a.mp3 4:05"};
    for (const char* title : expected) {
        advance();
        EXPECT_EQ(standin::drawn_title().text, title);
    }
}

// The now-playing file, beside the settings file.
class NowPlaying : public e2e::Playback {
protected:
    // Reads at once, which is enough while no frame has been drawn, since the module then writes
    // within the call itself. After the first frame its own thread writes, and settled_file or
    // file_once is needed to see a new title.
    std::string file() const { return standin::read_file(dir_.path() + "\\np.txt"); }
    // The file once the module's writer has done what it was handed: a
    // reader polling it would make the writer's replace fail, and try again.
    std::string settled_file() const {
        e2e::let_writer_settle();
        return file();
    }
    std::string file_once(const std::string& text) const {
        return e2e::file_once(dir_.path() + "\\np.txt", text);
    }
    // With nothing playing, the file must stay and be empty, so its presence is checked apart from
    // its text.
    bool file_exists() const {
        return GetFileAttributesA((dir_.path() + "\\np.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Aims at the middle of the track, well away from its neighbours: a start of 200000 and a
    // length of 100000 give 250000. A failed ASSERT here leaves this helper but not the test that
    // called it.
    void tune_in_at(std::uint32_t index) {
        const host::TrackRecord* record = standin::host_records().at(index);
        standin::set_virtual_position(record->stream_start_ms + record->length_ms / 2);
        ASSERT_TRUE(standin::tune_in().has_value());
    }
    static std::string line(const std::string& text) { return text + "\r\n"; }
};

// MoveFileExW as the module calls it, counted.
std::atomic<int> replacements{0};
BOOL(WINAPI* real_move)(LPCWSTR, LPCWSTR, DWORD) = nullptr;
// May run on the module's writer thread while the test reads the count, hence the atomic. The call
// goes on unchanged, so the file is really replaced.
BOOL WINAPI counted_move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    ++replacements;
    return real_move(from, to, flags);
}

TEST_F(NowPlaying, FollowsTheTitlesAndTheStation) {
    dir_.write_file("MP3\\a.mp3",
                    v2_tag(4, {{"TIT2", "Группа крови ~ live"}, {"TPE1", "Кино"}}) + mp3_file());
    const std::string long_title(40, 'x');
    dir_.write_file(
        "MP3\\b.mp3",
        v2_tag(3, {{"TIT2", long_title + " " + long_title + " " + long_title}, {"TPE1", "Band"}}) +
            mp3_file());
    dir_.write_file("MP3\\c.mp3", mp3_file(tag_block("Song", "Artist")));
    dir_.write_file("MP3\\d.mp3", mp3_file(tag_block("Song", "Artist")));
    // A text from an earlier game, which loading the module must clear before any track plays.
    dir_.write_file("np.txt", "left over from the last game\r\n");
    dir_.write_file("tunebridge.cfg", "id3v2 1\r\ntidy_titles 1\r\nnow_playing \"np.txt\"\r\n");
    const HMODULE module = standin::load_module();
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(file_exists());
    EXPECT_EQ(file(), "") << "nothing plays yet";
    // Done after the load, so that the emptying at load is not counted and the numbers below start
    // with the first title.
    real_move = reinterpret_cast<decltype(real_move)>(standin::redirect_import(
        module, "KERNEL32.dll", "MoveFileExW", reinterpret_cast<void*>(&counted_move)));
    ASSERT_NE(real_move, nullptr);
    build_list();
    ASSERT_EQ(standin::host_list_names(),
              (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "d.mp3"}));
    const std::string a = "Кино - Группа крови ~ live";
    const std::string b = "Band - " + long_title + " " + long_title + " " + long_title;
    const std::string c = "Artist - Song";

    // The first tune-in: the banner is never written, the title when it shows.
    tune_in_at(1);
    // The file is read after each of the 60 banner frames, so a banner written even for one frame
    // would be caught. Frame 61 brings the title.
    for (int frame = 0; frame < 60; ++frame) {
        standin::frame();
        ASSERT_EQ(file(), "") << "frame " << frame;
    }
    standin::frame();
    EXPECT_EQ(settled_file(), line(b));
    EXPECT_EQ(standin::drawn_title().text, "Band - " + long_title + "...")
        << "the screen cuts at a word, the file keeps it whole";

    advance();
    EXPECT_EQ(settled_file(), line(c));
    // Tracks c and d have the same title, so the step from one to the other must leave this count
    // as it is.
    const int after_c = replacements;
    advance();
    e2e::let_writer_settle();
    EXPECT_EQ(replacements, after_c) << "another track of the same title writes nothing";
    advance();
    EXPECT_EQ(settled_file(), line(a)) << "in UTF-8, \"~\" kept";
    const int after_advances = replacements;
    // One each for b, c and a. The step to d added none.
    EXPECT_EQ(after_advances, 3);
    for (int frame = 0; frame < 100; ++frame)
        standin::frame();
    e2e::let_writer_settle();
    EXPECT_EQ(replacements, after_advances) << "frames with nothing new write nothing";

    // Another station: emptied once; back on the same track: its title again,
    // though the screen has nothing new to show.
    standin::tune_away();
    for (int frame = 0; frame < 5; ++frame)
        standin::frame();
    EXPECT_EQ(settled_file(), "");
    EXPECT_TRUE(file_exists());
    // Five frames away from the station cost one replacement: the file is emptied at the change
    // and then left alone.
    EXPECT_EQ(replacements, after_advances + 1);
    e2e::countdown() = 0;
    tune_in_at(0);
    // Nothing is drawn in this frame, yet the title must return to the file, so the file cannot
    // depend on the screen having something new.
    EXPECT_FALSE(standin::frame().has_value());
    EXPECT_EQ(settled_file(), line(a));
    standin::tune_away();
    standin::frame();
    EXPECT_EQ(settled_file(), "");
    tune_in_at(2);
    standin::frame();
    EXPECT_EQ(settled_file(), line(c));
    // Four since the advances: emptied, a again, emptied, c.
    EXPECT_EQ(replacements, after_advances + 4);
    const std::string temp = dir_.path() + "\\np.txt.tmp";
    EXPECT_EQ(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES)
        << "no temporary file stays";
}

// The screen cuts a title to its room; the file holds the whole of it.
TEST_F(NowPlaying, HoldsTheWholeTitle) {
    std::string title;
    // The words are numbered, so that a piece missing from anywhere in the title would show. The
    // space after the last one is taken off below, which leaves a single space before the album.
    for (int word = 0; title.size() < 300; ++word)
        title += "word" + std::to_string(word) + " ";
    title.pop_back();
    const std::string artist(120, 'a');
    dir_.write_file("MP3\\a.mp3",
                    v2_tag(4, {{"TIT2", title}, {"TPE1", artist}, {"TALB", "Album"}}) + mp3_file());
    load("id3v2 1\r\ntidy_titles 1\r\nnow_playing \"np.txt\"\r\n"
         "title_format \"[%artist% - ]%title%[ (%album%)]\"\r\n");
    build_list();
    advance();
    // Read without waiting, as no frame has been drawn yet.
    EXPECT_EQ(file(), line(artist + " - " + title + " (Album)"));
}

TEST_F(NowPlaying, AReaderNeverSeesHalfATitle) {
    // Untagged files: titles of their names, of several lengths.
    std::set<std::string> lines = {""};
    for (int i = 0; i < 4; ++i) {
        // Lengths of 20, 60, 100 and 140, each of one letter, so a cut line or a mix of two titles
        // matches no whole line. The set is complete before the reader starts and is not changed
        // after.
        const std::string title(20 + 40 * i, static_cast<char>('a' + i));
        dir_.write_file("MP3\\" + title + ".mp3", mp3_file());
        lines.insert(line(title));
    }
    load("tidy_titles 1\r\nnow_playing \"np.txt\"\r\n");
    build_list();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::vector<std::string> torn;
    // The vector of torn texts has no lock: the reader alone touches it until join, and the test
    // looks at it after that.
    std::thread reader([&] {
        const std::string path = dir_.path() + "\\np.txt";
        while (!done) {
            // As a streaming program opens it: reading, letting others write.
            const HANDLE f = CreateFileA(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
            if (f == INVALID_HANDLE_VALUE)
                continue;
            // Holds the longest line, 140 letters and the line end, with room to spare, so a whole
            // title is read in one call.
            char bytes[256];
            DWORD got = 0;
            const BOOL ok = ReadFile(f, bytes, sizeof bytes, &got, nullptr);
            CloseHandle(f);
            if (!ok)
                continue;
            ++reads;
            const std::string text(bytes, got);
            // Five samples are enough for the message, and the rest are dropped.
            if (lines.count(text) == 0 && torn.size() < 5)
                torn.push_back(text);
        }
    });
    // No frame is drawn in this test, so the writes happen within the advances, against a reader
    // that polls all the while.
    for (int i = 0; i < 2000; ++i)
        advance();
    done = true;
    reader.join();
    EXPECT_GT(reads, 100);
    EXPECT_TRUE(torn.empty()) << torn.front();
    // A replacement can fail while the reader has the file open, so the last title is not
    // demanded, but the text must be one of the whole ones.
    EXPECT_TRUE(lines.count(file()) == 1);
}

// MoveFileExW failing while failures_left lasts, as it does on Windows while
// a reader holds the file open; every call counted.
std::atomic<int> failures_left{0};
// With failures_left at 3, three calls fail and the fourth goes through to the real function. The
// error is set last before returning, because the module's log line depends on the reason it
// finds.
BOOL WINAPI failing_move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    ++replacements;
    if (failures_left > 0) {
        --failures_left;
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return real_move(from, to, flags);
}

TEST_F(NowPlaying, AFailedWriteIsTriedAgainForAMoment) {
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block("One", "Artist")));
    dir_.write_file("MP3\\b.mp3", mp3_file(tag_block("Two", "Artist")));
    dir_.write_file("MP3\\c.mp3", mp3_file(tag_block("Three", "Artist")));
    dir_.write_file("tunebridge.cfg", "log 1\r\nnow_playing \"np.txt\"\r\n");
    const HMODULE module = standin::load_module();
    ASSERT_NE(module, nullptr);
    real_move = reinterpret_cast<decltype(real_move)>(standin::redirect_import(
        module, "KERNEL32.dll", "MoveFileExW", reinterpret_cast<void*>(&failing_move)));
    build_list();
    // From the first frame on, the module's own thread writes.
    standin::frame();
    // The log lines from loading are left out of the comparisons below by starting at this count.
    const std::size_t lines_before = log_lines().size();
    replacements = 0;
    failures_left = 3;
    advance();
    EXPECT_EQ(file_once(line("Artist - Two")), line("Artist - Two"));
    e2e::let_writer_settle();
    // Three failures and the try that succeeded.
    EXPECT_EQ(replacements, 4);
    EXPECT_EQ(log_lines().size(), lines_before) << "a failure that passed is not logged";

    // A file that stays unwritable: 30 tries more, a moment apart, then
    // none, and the log says why once.
    failures_left = 1000;
    // The step from b to c. Its title is refused for good, so the file goes on holding "Artist -
    // Two".
    advance();
    e2e::let_writer_settle(2500);
    // 4 from before, the first try for this title and 30 more. The wait of 2500 ms has to outlast
    // all of them.
    EXPECT_EQ(replacements, 4 + 1 + 30);
    EXPECT_EQ(file(), line("Artist - Two"));
    const std::string temp = dir_.path() + "\\np.txt.tmp";
    EXPECT_EQ(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES)
        << "no temporary file stays";
    const std::vector<std::string> gave_up = {"Now playing: " + dir_.path() +
                                              "\\np.txt cannot be written: another program holds "
                                              "the file"};
    std::vector<std::string> log = log_lines();
    EXPECT_EQ(std::vector<std::string>(log.begin() + lines_before, log.end()), gave_up);
    // Giving up again for the same cause says nothing new.
    advance();
    // The step to a has failed for the same cause, with another 31 tries but no further log line.
    e2e::let_writer_settle(2500);
    log = log_lines();
    EXPECT_EQ(std::vector<std::string>(log.begin() + lines_before, log.end()), gave_up);
    // The next change is written as usual.
    failures_left = 0;
    // This step reaches b, whose title the file still holds, so nothing is written. The step after
    // it, to c, makes the single replacement that the sum below ends with.
    advance();
    e2e::let_writer_settle();
    advance();
    EXPECT_EQ(file_once(line("Artist - Three")), line("Artist - Three"));
    EXPECT_EQ(replacements, 4 + 1 + 30 + 1 + 30 + 1);

    // Changes made while a write fails: the tries go on with the latest.
    failures_left = 5;
    advance();
    advance();
    EXPECT_EQ(file_once(line("Artist - Two")), line("Artist - Two"));
    e2e::let_writer_settle();
    // Five failures and one success, however the failures fall between the two titles, because the
    // tries for the first pass over to the second.
    EXPECT_EQ(replacements, 4 + 1 + 30 + 1 + 30 + 1 + 6);
}

// WriteFile as the module calls it, one byte short of a title it is given
// (the log's lines go through whole).
BOOL(WINAPI* real_write)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = nullptr;
// For "Artist - Three" and its line end, 16 bytes, it writes 15 and reports 15, while the call
// itself still succeeds. The module can notice the loss by comparing the counts alone.
BOOL WINAPI short_write(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD done,
                        LPOVERLAPPED overlapped) {
    // The length is tested first, so that memcmp does not read past a shorter buffer.
    const bool title = count > 6 && std::memcmp(bytes, "Artist", 6) == 0;
    return real_write(file, bytes, title ? count - 1 : count, done, overlapped);
}

// A write the disk took only part of never takes the file's place.
TEST_F(NowPlaying, AShortWriteLeavesTheFileAsItWas) {
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block("One", "Artist")));
    dir_.write_file("MP3\\b.mp3", mp3_file(tag_block("Two", "Artist")));
    dir_.write_file("MP3\\c.mp3", mp3_file(tag_block("Three", "Artist")));
    dir_.write_file("tunebridge.cfg", "log 1\r\nnow_playing \"np.txt\"\r\n");
    const HMODULE module = standin::load_module();
    ASSERT_NE(module, nullptr);
    build_list();
    advance();
    // No frame has been drawn, so the file is up to date here. It is the text that must outlast
    // the short write.
    ASSERT_EQ(file(), line("Artist - Two"));
    real_write = reinterpret_cast<decltype(real_write)>(standin::redirect_import(
        module, "KERNEL32.dll", "WriteFile", reinterpret_cast<void*>(&short_write)));
    ASSERT_NE(real_write, nullptr);
    // From this frame on the writer thread does the work, so the short write happens there and the
    // test must wait before it looks.
    standin::frame();
    advance();
    e2e::let_writer_settle();
    // Put back once the writer has settled, so that the next title goes through whole.
    standin::redirect_import(module, "KERNEL32.dll", "WriteFile",
                             reinterpret_cast<void*>(real_write));
    EXPECT_EQ(file(), line("Artist - Two"));
    const std::string temp = dir_.path() + "\\np.txt.tmp";
    EXPECT_EQ(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES)
        << "no temporary file stays";
    EXPECT_EQ(log_lines().back(), "Now playing: " + dir_.path() +
                                      "\\np.txt cannot be written: the disk took only part of "
                                      "it (is it full?)");
    advance();
    EXPECT_EQ(file_once(line("Artist - One")), line("Artist - One"))
        << "written once the disk takes it";
}

// MoveFileExW refusing, and CreateFileW refusing to open the file that
// exists, as the system does for a file it will not let the module write (as
// root Wine lets every file be written).
BOOL WINAPI denied_move(LPCWSTR, LPCWSTR, DWORD) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
// Refuses just the opening of what exists, so files can still be created, such as a temporary one.
// The call passed on uses the test's own import, which the redirection in the module does not
// touch.
HANDLE WINAPI denied_open(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE model) {
    if (disposition == OPEN_EXISTING) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(path, access, share, security, disposition, flags, model);
}

// One way for the now-playing path to fail, with the words that the log must give for it. The path
// is relative to the game's folder.
struct FailureCase {
    const char* name;
    const char* now_playing;
    // Makes the path fail, before the module loads (null) or after; gives
    // what to close at the end.
    bool once_loaded;
    // A plain function pointer, so the lambdas below cannot capture and get what they need as
    // arguments. The module is null when this runs before the load. INVALID_HANDLE_VALUE means
    // that there is nothing to close.
    HANDLE (*make)(const standin::WorkDir& dir, HMODULE module);
    const char* why; // the log's words after the path; "@" stands for the game's folder
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// Four causes are set up before the load, because loading already tries to write the file. The
// denied access has to wait for the loaded module, whose imports it redirects.
const FailureCase failure_cases[] = {
    {"TheFolderDoesNotExist", "no such folder\\np.txt", false,
     [](const standin::WorkDir&, HMODULE) { return INVALID_HANDLE_VALUE; },
     "the folder @\\no such folder does not exist"},
    {"AFileWhereTheFolderShouldBe", "a file\\np.txt", false,
     [](const standin::WorkDir& dir, HMODULE) {
         // An ordinary file under the name that the path uses as a folder.
         dir.write_file("a file", "text");
         return INVALID_HANDLE_VALUE;
     },
     "@\\a file is a file, not a folder"},
    {"ThePathIsAFolder", "np.txt", false,
     [](const standin::WorkDir& dir, HMODULE) {
         // A folder under the file's own name, so that the last part of the path is what fails.
         CreateDirectoryA((dir.path() + "\\np.txt").c_str(), nullptr);
         return INVALID_HANDLE_VALUE;
     },
     "it is a folder"},
    {"AccessIsDenied", "np.txt", true,
     [](const standin::WorkDir&, HMODULE module) {
         standin::redirect_import(module, "KERNEL32.dll", "MoveFileExW",
                                  reinterpret_cast<void*>(&denied_move));
         standin::redirect_import(module, "KERNEL32.dll", "CreateFileW",
                                  reinterpret_cast<void*>(&denied_open));
         return INVALID_HANDLE_VALUE;
     },
     "access is denied"},
    {"AnotherProgramHoldsTheFile", "np.txt", false,
     [](const standin::WorkDir& dir, HMODULE) {
         // As a program that opens the file for itself alone.
         return CreateFileA((dir.path() + "\\np.txt").c_str(), GENERIC_READ, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
     },
     "another program holds the file"},
};

// Takes the helpers of the now-playing tests and adds the cause as a parameter.
class NowPlayingFailure : public NowPlaying, public testing::WithParamInterface<FailureCase> {};

// The log says why the file cannot be written, once for the cause however
// many titles fail; the titles still show.
TEST_P(NowPlayingFailure, TheLogSaysWhyOnce) {
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block("One", "Artist")));
    dir_.write_file("MP3\\b.mp3", mp3_file(tag_block("Two", "Artist")));
    const FailureCase& c = GetParam();
    dir_.write_file("tunebridge.cfg",
                    std::string("log 1\r\nnow_playing \"") + c.now_playing + "\"\r\n");
    HANDLE held = c.once_loaded ? INVALID_HANDLE_VALUE : c.make(dir_, nullptr);
    const HMODULE module = standin::load_module();
    ASSERT_NE(module, nullptr);
    if (c.once_loaded)
        held = c.make(dir_, module);
    build_list();
    // Three titles fail one after another, each with 40 frames to retry in, which gives the log
    // many chances to repeat itself.
    for (int track = 0; track < 3; ++track) {
        advance();
        for (int frame = 0; frame < 40; ++frame)
            standin::frame();
    }
    // With two tracks, the three advances show Two, One and Two again, whether or not the file can
    // be written.
    EXPECT_EQ(standin::drawn_title().text, "Artist - Two");
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    std::string why = c.why;
    // Only the causes that name a folder carry the '@', and the work folder's path is not known
    // until the test runs.
    if (why.find('@') != std::string::npos)
        why.replace(why.find('@'), 1, dir_.path());
    // Every line about a failed write is collected, so a second one, even with other words, would
    // break the comparison.
    std::vector<std::string> failures;
    for (const std::string& l : log_lines()) {
        if (l.find("cannot be written") != std::string::npos)
            failures.push_back(l);
    }
    EXPECT_EQ(failures, std::vector<std::string>{"Now playing: " + dir_.path() + "\\" +
                                                 c.now_playing + " cannot be written: " + why});
}

INSTANTIATE_TEST_SUITE_P(Causes, NowPlayingFailure, testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return info.param.name;
                         });

// Set in the test's own copy, which plays the game in that folder.
constexpr char game_folder_variable[] = "TUNEBRIDGE_GAME_FOLDER";

// The module goes with the game's process, and leaves the file empty: a
// stream overlay shows no title of a game that is gone. The game is a copy
// of this test, run in a process of its own, which plays a track and ends.
TEST_F(NowPlaying, IsEmptiedWhenTheGameEnds) {
    char game[MAX_PATH];
    // A result of 0 means that the variable is not set, and so that this is the parent.
    if (GetEnvironmentVariableA(game_folder_variable, game, sizeof game) > 0) {
        SetCurrentDirectoryA(game);
        ASSERT_NE(standin::load_module(), nullptr);
        build_list();
        advance();
        // Shows that the title was in the file before the end, so the empty file found by the
        // parent was emptied and not merely never filled.
        ASSERT_EQ(standin::read_file(std::string(game) + "\\np.txt"), line("Artist - Song"));
        // Returns in the usual way, so the copy comes to its end through the rest of the test
        // program with the module still loaded.
        return;
    }
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block("Song", "Artist")));
    dir_.write_file("tunebridge.cfg", "now_playing \"np.txt\"\r\n");
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    // The filter repeats this test's full name and must follow it if it changes.
    std::string command = "\"" + std::string(program) +
                          "\" --gtest_filter=NowPlaying.IsEmptiedWhenTheGameEnds \"" +
                          standin::module_path() + "\"";
    // Inherited by the copy at its start and removed from this process right after, so that the
    // parent is not taken for the game later.
    SetEnvironmentVariableA(game_folder_variable, dir_.path().c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    SetEnvironmentVariableA(game_folder_variable, nullptr);
    WaitForSingleObject(process.hProcess, 30000);
    // Starts at 1, so that a code that could not be read does not pass for success.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(code, 0u) << "the game's process played its track";
    EXPECT_TRUE(file_exists());
    EXPECT_EQ(file(), "");
}

TEST_F(NowPlaying, AnUnwritablePathIsSkipped) {
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block("Song", "Artist")));
    // The folder is missing, and the module must neither create it nor let the failure reach the
    // titles on screen.
    load("now_playing \"no such folder\\np.txt\"\r\n");
    build_list();
    advance();
    EXPECT_EQ(standin::drawn_title().text, "Artist - Song");
    const std::string path = dir_.path() + "\\no such folder\\np.txt";
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    // Changing the station and skipping once more go through the other moments at which the file
    // would be written. With one track, the advance comes back to the same title.
    standin::tune_in();
    standin::tune_away();
    standin::frame();
    advance();
    EXPECT_EQ(standin::drawn_title().text, "Artist - Song");
}

TEST_F(NowPlaying, OffByDefault) {
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block("Song", "Artist")));
    load("now_playing \"none\"\r\n");
    build_list();
    advance();
    WIN32_FIND_DATAA found;
    // The pattern takes in both the text file and a temporary one such as np.txt.tmp, so neither
    // may appear.
    const HANDLE find = FindFirstFileA((dir_.path() + "\\*.txt*").c_str(), &found);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << found.cFileName;
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
}

} // namespace
