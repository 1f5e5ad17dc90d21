// The files for a stream overlay: the now-playing JSON document, read back
// by a strict JSON reader, and the cover, written by the module's own thread.
#include "tests/e2e/playback.h"
#include "tests/support/id3v2_file.h"
#include "tests/support/strict_json.h"

#include <windows.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using e2e::mp3_file;
using e2e::tag_block;
namespace v2 = id3v2_file;
using Members = std::map<std::string, strict_json::Value>;
using strict_json::Kind;

const std::string jpeg = "\xFF\xD8\xFF\xE0\x00\x10JFIF-front";
const std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR-other", 24);
// The eight signature bytes that begin a PNG file, which is as far as the tests look into the
// cover of a track without a picture. The PNG above starts with the same bytes, so the JSON member
// "cover" is what tells the two apart.
const std::string transparent_png_start = "\x89PNG\r\n\x1A\n";

// An APIC frame (2.3, 2.4) or a PIC one (2.2) of the given type.
std::string picture_frame(int version, char type, const std::string& data) {
    // Version 2.2 names the format in three letters with no end mark, the later versions by a MIME
    // type ended by a zero byte, which the explicit length of 11 keeps in the string. Both say
    // JPEG whatever data holds, so the PNG and GIF pictures below carry a name that does not match
    // their bytes.
    const std::string format = version == 2 ? "JPG" : std::string("image/jpeg\0", 11);
    return v2::frame(version, version == 2 ? "PIC" : "APIC",
                     std::string(1, '\0') + format + type + std::string("cover\0", 6) + data);
}

// Gives the frames alone, in the order of the list and without a tag header, so that a caller can
// add a picture frame before wrapping them in v2::tag of the same version.
std::string text_frames(int version, const std::vector<std::pair<const char*, std::string>>& f) {
    std::string bytes;
    for (const auto& [id, text] : f)
        bytes += v2::frame(version, id, v2::utf8_text(text));
    return bytes;
}

// A test writes its tracks first, since load_with_files also builds the track list, and then plays
// and reads the results. The two paths here repeat those in the settings text below, so a change
// to one needs the same change in the other.
class StreamFiles : public e2e::Playback {
protected:
    std::string json_path() const { return dir_.path() + "\\overlay\\nowplaying.json"; }
    std::string cover_path() const { return dir_.path() + "\\overlay\\cover.jpg"; }

    // The page is written first so that the overlay folder is there when the module loads. The
    // text in more follows the common settings and must bring its own line ends.
    void load_with_files(const std::string& more = "") {
        dir_.write_file("overlay\\overlay.html", "");
        load("id3v2 1\r\ntidy_titles 1\r\nnow_playing \"np.txt\"\r\n"
             "now_playing_json \"overlay\\nowplaying.json\"\r\n"
             "cover_art \"overlay\\cover.jpg\"\r\n" +
             more);
        build_list();
        // From the first frame on, the module's own thread writes.
        standin::frame();
    }

    // The document once the writer is done, read by a strict reader.
    Members document() const {
        // The writer works on a thread of its own, so a read straight after a skip could still
        // find the document of the track before.
        e2e::let_writer_settle();
        const std::string text = standin::read_file(json_path());
        Members members;
        strict_json::Value top;
        // EXPECT, because gtest's ASSERT cannot stand in a function that returns a value. After a
        // parse failure the test goes on with the members read so far, and at() throws for a key
        // that is not among them.
        EXPECT_TRUE(strict_json::Reader(text).read(top, &members)) << text;
        return members;
    }

    // Plays the track at index through the advance site.
    void play(std::uint32_t index) {
        // The advance moves on by one and wraps at the end, so the current index is set one before
        // the wanted track: of 4 tracks, index 0 is reached from 3. The case of 0 is apart because
        // 0 - 1 would wrap in an unsigned number.
        e2e::current_index() = index == 0 ? e2e::track_count() - 1 : index - 1;
        advance();
    }
};

TEST_F(StreamFiles, EveryFieldOfEachKindOfTrack) {
    // A title of 1,000 characters, with an emoji and control characters.
    std::string long_utf8;
    // Each round adds five bytes, so the loop stops at exactly 990 after 198 rounds. The control
    // characters added next must arrive escaped, since JSON allows none raw in a string and the
    // strict reader would refuse them. The literal is split before the b because a hex escape
    // takes in every hex digit that follows it.
    while (long_utf8.size() < 990)
        long_utf8 += "word ";
    long_utf8 += "\xF0\x9F\x8E\xB5 a\x1F"
                 "b\x01";
    // No year is passed here, yet the case for this track expects 2003: it comes with the block
    // that tag_block builds.
    dir_.write_file("MP3\\a v1.mp3", mp3_file(tag_block("Song", "Artist", "Album")));
    // The track frame holds a number and a total, "3/12", of which the document is to give just
    // the "3".
    dir_.write_file("MP3\\b v23.mp3", v2::tag(3, text_frames(3, {{"TIT2", "Титул"},
                                                                 {"TPE1", "Кино"},
                                                                 {"TALB", "Звезда"},
                                                                 {"TYER", "1988"},
                                                                 {"TRCK", "3/12"}})) +
                                          mp3_file());
    dir_.write_file("MP3\\c v24.mp3",
                    v2::tag(4, text_frames(4, {{"TIT2", long_utf8}, {"TPE1", "Band"}})) +
                        mp3_file());
    // With no tag at all, the title falls back to the file's name, without its extension because
    // tidy_titles is on.
    dir_.write_file("MP3\\d plain.mp3", mp3_file());
    load_with_files();
    ASSERT_EQ(e2e::track_count(), 4u);

    // Only the keys listed in a case are compared. The values are bare pointers, one of them into
    // long_utf8, so that string must outlive the cases and stay unchanged.
    struct Case {
        std::uint32_t index;
        std::map<std::string, const char*> strings; // null for null
    };
    const Case cases[] = {
        {0,
         {{"artist", "Artist"},
          {"title", "Song"},
          {"album", "Album"},
          {"year", "2003"},
          {"track", nullptr},
          {"file", "a v1.mp3"},
          {"path", "a v1.mp3"},
          {"text", "Artist - Song"}}},
        {1,
         {{"artist", "Кино"},
          {"title", "Титул"},
          {"album", "Звезда"},
          {"year", "1988"},
          {"track", "3"},
          {"file", "b v23.mp3"},
          {"text", "Кино - Титул"}}},
        {2, {{"artist", "Band"}, {"title", long_utf8.c_str()}, {"album", nullptr}}},
        {3,
         {{"artist", nullptr},
          {"title", "d plain"},
          {"album", nullptr},
          {"file", "d plain.mp3"},
          {"text", "d plain"}}},
    };
    for (const Case& c : cases) {
        // Set before the skip, so that the document written for this track can carry it. Each
        // index gets a position of its own, 1236 for index 2, so a document left from the track
        // before would not match.
        standin::set_stream_played(static_cast<std::int32_t>(1234 + c.index));
        play(c.index);
        const Members m = document();
        // A field without a value is still present, as null, so the count is the same for tagged
        // and untagged tracks.
        ASSERT_EQ(m.size(), 19u) << c.index;
        for (const auto& [key, text] : c.strings) {
            if (text == nullptr) {
                EXPECT_EQ(m.at(key).kind, Kind::null) << c.index << " " << key;
            } else {
                EXPECT_EQ(m.at(key).kind, Kind::string) << c.index << " " << key;
                EXPECT_EQ(m.at(key).text, text) << c.index << " " << key;
            }
        }
        const std::pair<const char*, Kind> kinds[] = {
            {"playing", Kind::boolean},    {"length_ms", Kind::number},
            {"position_ms", Kind::number}, {"started_at", Kind::string},
            {"updated_at", Kind::string},  {"gain_db", Kind::null},
            {"shuffle", Kind::boolean},    {"index", Kind::number},
            {"count", Kind::number},       {"cover_file", Kind::string}};
        for (const auto& [key, kind] : kinds)
            EXPECT_EQ(m.at(key).kind, kind) << c.index << " " << key;
        EXPECT_EQ(m.at("playing").text, "true");
        EXPECT_EQ(m.at("position_ms").text, std::to_string(1234 + c.index));
        // The document counts tracks from 1, the list from 0.
        EXPECT_EQ(m.at("index").text, std::to_string(c.index + 1));
        EXPECT_EQ(m.at("count").text, "4");
        EXPECT_EQ(m.at("cover_file").text, "cover.jpg");
        EXPECT_EQ(m.at("length_ms").text,
                  std::to_string(standin::host_records().at(c.index)->length_ms));
        // started_at is updated_at less the position: the same time of day
        // 1.234 s (and the index's milliseconds) earlier.
        const std::string started = m.at("started_at").text;
        const std::string updated = m.at("updated_at").text;
        // The size is checked before the parts are cut out at fixed places: in a form like
        // 2024-01-02T01:02:03.004Z the hour starts at 11, the minute at 14, the second at 17 and
        // the milliseconds at 20.
        ASSERT_EQ(started.size(), 24u);
        ASSERT_EQ(updated.size(), 24u);
        // For a time of 01:02:03.004 this gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
        auto ms_of_day = [](const std::string& t) {
            return ((std::stoi(t.substr(11, 2)) * 60 + std::stoi(t.substr(14, 2))) * 60 +
                    std::stoi(t.substr(17, 2))) *
                       1000 +
                   std::stoi(t.substr(20, 3));
        };
        // Adding a day before the remainder covers a track that started before midnight: updated
        // at 500 and started at 86399266 differ by -86398766, which becomes 1234.
        EXPECT_EQ((ms_of_day(updated) - ms_of_day(started) + 86400000) % 86400000,
                  1234 + static_cast<int>(c.index))
            << started << " " << updated;
    }
    const std::string np = standin::read_file(dir_.path() + "\\np.txt");
    EXPECT_EQ(np, "d plain\r\n");
}

TEST_F(StreamFiles, AwayAndShuffleKeepTheTrack) {
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block("Song", "Artist")));
    load_with_files();
    // The one frame drawn in load_with_files is enough for a document to exist before any track
    // plays.
    Members m = document();
    EXPECT_EQ(m.at("playing").text, "false") << "nothing plays yet";
    EXPECT_EQ(m.at("title").kind, Kind::null);
    standin::set_virtual_position(standin::host_records().at(0)->length_ms / 2);
    ASSERT_TRUE(standin::tune_in().has_value());
    // The first tune-in shows a banner before the title. The title file's test sees the title come
    // at frame 61, so 62 frames are past it.
    for (int frame = 0; frame < 62; ++frame)
        standin::frame();
    m = document();
    EXPECT_EQ(m.at("playing").text, "true");
    EXPECT_EQ(m.at("title").text, "Song");
    standin::tune_away();
    standin::frame();
    m = document();
    EXPECT_EQ(m.at("playing").text, "false");
    EXPECT_EQ(m.at("title").text, "Song") << "the last track's fields stay";
    EXPECT_EQ(m.at("artist").text, "Artist");
}

TEST_F(StreamFiles, CoverFromTheTagTheFolderOrNone) {
    // Each case becomes a subfolder with one track in it, which keeps the pictures of one case out
    // of the folder search of another.
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::pair<std::string, std::string>> folder; // files beside it
        std::string cover;                                       // its start
        const char* source;                                      // null for none
    };
    // 16 bytes more than 16 MiB, and the case puts a JPEG start before it, so its size is the
    // reason for refusing that picture and not its format.
    const std::string big(16 * 1024 * 1024 + 16, '\x5A');
    // The expected order: in the tag, a picture of type 3 (the front cover) wins even as the
    // second, and without one the first is taken. A usable picture in the tag needs no folder.
    // Among files, Folder goes before front and AlbumArtSmall, and COVER before album, in whatever
    // case they are written, while .txt and .gif files do not count.
    const std::vector<Case> cases = {
        {"front before others",
         v2::tag(3, picture_frame(3, '\x04', png) + picture_frame(3, '\x03', jpeg)) + mp3_file(),
         {},
         jpeg,
         "embedded"},
        {"the first without a front",
         v2::tag(4, picture_frame(4, '\x00', png) + picture_frame(4, '\x05', jpeg)) + mp3_file(),
         {},
         png,
         "embedded"},
        {"2.2 PIC", v2::tag(2, picture_frame(2, '\x03', jpeg)) + mp3_file(), {}, jpeg, "embedded"},
        {"folder, in its order",
         mp3_file(tag_block("Song", "Artist")),
         {{"AlbumArtSmall.JPG", "small"}, {"Folder.Jpeg", "folder"}, {"fRONT.png", "front"}},
         "folder",
         "folder"},
        {"COVER.PNG first",
         mp3_file(),
         {{"cover.txt", "no"}, {"COVER.PNG", "cover"}, {"album.jpg", "album"}},
         "cover",
         "folder"},
        {"a tag's picture in another format: the folder's",
         v2::tag(3, picture_frame(3, '\x03', "GIF89a....")) + mp3_file(),
         {{"albumart.jpg", "albumart"}},
         "albumart",
         "folder"},
        {"none", mp3_file(), {{"cover.gif", "gif"}}, transparent_png_start, nullptr},
        {"over 16 MiB",
         v2::tag(3, picture_frame(3, '\x03', jpeg + big)) + mp3_file(),
         {},
         transparent_png_start,
         nullptr},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string folder = "MP3\\" + std::to_string(i) + "\\";
        dir_.write_file(folder + "track.mp3", cases[i].file);
        for (const auto& [name, bytes] : cases[i].folder)
            dir_.write_file(folder + name, bytes);
    }
    // The tracks lie one folder below MP3, so subfolders must be on for the list to find them. The
    // log is needed for the count at the end.
    load_with_files("subfolders 1\r\nlog 1\r\n");
    ASSERT_EQ(e2e::track_count(), cases.size());
    for (std::uint32_t index = 0; index < cases.size(); ++index) {
        // The name starts with the case's folder number, and stoi stops at the first character
        // that is not a digit. The case is thus found by name, whatever order the list has.
        const std::string name = standin::host_records().at(index)->name;
        const Case& c = cases.at(static_cast<std::size_t>(std::stoi(name)));
        play(index);
        const Members m = document();
        const std::string cover = standin::read_file(cover_path());
        EXPECT_EQ(cover.substr(0, c.cover.size()), c.cover) << c.name;
        if (c.source == nullptr)
            EXPECT_EQ(m.at("cover").kind, Kind::null) << c.name;
        else
            EXPECT_EQ(m.at("cover").text, c.source) << c.name;
    }
    const std::vector<std::string> log = log_lines();
    // Each find adds 0 or 1. One case has an oversized picture and is played once, so one line is
    // expected.
    int too_big = 0;
    for (const std::string& line : log)
        too_big += line.find("is over 16 MiB") != std::string::npos;
    EXPECT_EQ(too_big, 1);
}

// 50 skips in 50 frames: a reader polling all the while never sees half a
// file, and the files end with the last track's.
TEST_F(StreamFiles, ABurstEndsWithTheLastTrackAndNoHalfFile) {
    // Title and cover end in the same digit, so the test can tell whether both files belong to the
    // same track. The digit is read back from one character of the name, which holds for up to ten
    // tracks.
    for (int i = 0; i < 10; ++i)
        dir_.write_file("MP3\\" + std::to_string(i) + ".mp3",
                        v2::tag(3, text_frames(3, {{"TIT2", "Title " + std::to_string(i)}}) +
                                       picture_frame(3, '\x03', jpeg + std::to_string(i))) +
                            mp3_file());
    load_with_files();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            const HANDLE f = CreateFileA(json_path().c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
            // An open or a read that fails is not counted as torn: the file may be in the act of
            // being replaced, and the next round tries again.
            if (f == INVALID_HANDLE_VALUE)
                continue;
            // The whole document must fit in this buffer. A longer one would be cut here and
            // counted as torn.
            char bytes[8192];
            DWORD got = 0;
            const BOOL ok = ReadFile(f, bytes, sizeof bytes, &got, nullptr);
            CloseHandle(f);
            if (!ok)
                continue;
            ++reads;
            strict_json::Value top;
            if (!strict_json::Reader(std::string(bytes, got)).read(top, nullptr))
                ++torn;
        }
    });
    for (int skip = 0; skip < 50; ++skip) {
        advance();
        standin::frame();
    }
    // Taken after the last skip: the documents in between may be passed over, but the files must
    // end with this track.
    const std::uint32_t last = e2e::current_index();
    // The reader is still polling and can hold up a replacement, hence a wait given explicitly. It
    // is stopped and joined before the final reads.
    e2e::let_writer_settle(1000);
    done = true;
    reader.join();
    // Without a fair number of reads, a count of no torn ones would prove nothing.
    EXPECT_GT(reads, 10);
    EXPECT_EQ(torn, 0);
    const Members m = document();
    const std::string title = "Title " + std::string(standin::host_records().at(last)->name, 1);
    EXPECT_EQ(m.at("title").text, title);
    EXPECT_EQ(standin::read_file(cover_path()), jpeg + title.substr(6));
}

// Present in the environment of the copy that this test starts, and absent otherwise, which is how
// the test knows which of its two parts to play.
constexpr char game_folder_variable[] = "TUNEBRIDGE_GAME_FOLDER";

// The game ends with writes handed over and not yet done: the files are left
// whole in their "nothing playing" states, by the thread that ends the game.
TEST_F(StreamFiles, TheGameEndsWithAWritePending) {
    char game[MAX_PATH];
    if (GetEnvironmentVariableA(game_folder_variable, game, sizeof game) > 0) {
        // Changed before the module loads, so that the copy runs among the settings and tracks
        // that the parent wrote. ExitProcess below stops the other threads before the DLLs are
        // told to detach, so the writer cannot finish its own work.
        SetCurrentDirectoryA(game);
        ASSERT_NE(standin::load_module(), nullptr);
        build_list();
        standin::frame();
        for (int skip = 0; skip < 20; ++skip)
            advance();
        // Ends at once, the writer most likely in the middle of its work.
        ExitProcess(0);
    }
    // The 200,000 bytes in each picture make writing a cover take longer, so the end is more
    // likely to fall within a write.
    for (int i = 0; i < 4; ++i)
        dir_.write_file("MP3\\" + std::to_string(i) + ".mp3",
                        v2::tag(3, picture_frame(3, '\x03', jpeg + std::string(200000, 'x'))) +
                            mp3_file(tag_block("Song", "Artist")));
    // The parent makes the folder and the settings by hand because load_with_files would load the
    // module here as well.
    dir_.write_file("overlay\\overlay.html", "");
    dir_.write_file("tunebridge.cfg", "now_playing \"np.txt\"\r\n"
                                      "now_playing_json \"overlay\\nowplaying.json\"\r\n"
                                      "cover_art \"overlay\\cover.jpg\"\r\n");
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    // The filter must match this test's name, or the copy would not run it. The quotes keep paths
    // with spaces whole.
    std::string command = "\"" + std::string(program) +
                          "\" --gtest_filter=StreamFiles.TheGameEndsWithAWritePending \"" +
                          standin::module_path() + "\"";
    // The copy inherits the environment as it is when it starts, so the variable is set just
    // before and removed just after. If it stayed, a later run in this process would take the
    // game's part.
    SetEnvironmentVariableA(game_folder_variable, dir_.path().c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    SetEnvironmentVariableA(game_folder_variable, nullptr);
    // If the copy still runs after 30 seconds, its exit code reads as STILL_ACTIVE, which is not
    // 0, so the check below fails for a hang too.
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(standin::read_file(dir_.path() + "\\np.txt"), "");
    const std::string text = standin::read_file(json_path());
    Members m;
    strict_json::Value top;
    ASSERT_TRUE(strict_json::Reader(text).read(top, &m)) << text;
    ASSERT_EQ(m.size(), 19u);
    // The document of a game that has ended keeps its 19 members, with "playing" false and the
    // others null.
    for (const auto& [key, value] : m)
        EXPECT_EQ(value.kind, key == "playing" ? Kind::boolean : Kind::null) << key;
    EXPECT_EQ(m.at("playing").text, "false");
    EXPECT_EQ(standin::read_file(cover_path()).substr(0, 8), transparent_png_start);
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA((dir_.path() + "\\overlay\\*.tmp").c_str(), &found);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "no temporary file stays: " << found.cFileName;
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
}

} // namespace
