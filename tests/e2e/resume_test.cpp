// resume 1: the MP3 station carries on, in the next game, where the last one
// left it; tunebridge.resume beside the settings file keeps the point.
#include "tests/e2e/playback.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using e2e::current_index;

std::uint32_t& station_position() {
    return host::at<std::uint32_t>(host::mp3_station_position);
}
std::uint32_t& station_tick() {
    return host::at<std::uint32_t>(host::mp3_station_tick);
}

// Four tracks of 10, 20, 30 and 10 s (16 bytes a millisecond), in this
// order in the list.
const char* const track_names[] = {"a.mp3", "b.mp3", "c.mp3", "d.mp3"};
const std::uint32_t track_lengths[] = {10000, 20000, 30000, 10000};

void add_tracks(const standin::WorkDir& dir) {
    for (std::size_t i = 0; i < 4; ++i) {
        std::string bytes(std::size_t{track_lengths[i]} * 16, '\0');
        bytes.replace(0, 4, standin::mp3_frame_header);
        dir.write_file(std::string("MP3\\") + track_names[i], bytes);
    }
}

std::uint32_t start_of(std::uint32_t index) {
    return standin::host_records().at(index)->stream_start_ms;
}

std::string full_path(const std::string& path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return std::string(full, length);
}

// With no volume, the file of an earlier version.
std::string resume_text(const std::string& folder, const std::string& track, std::uint32_t position,
                        std::optional<int> volume_db = 0) {
    return "folder=" + folder + "\r\ntrack=" + track +
           "\r\nposition_ms=" + std::to_string(position) + "\r\n" +
           (volume_db ? "volume_db=" + std::to_string(*volume_db) + "\r\n" : "");
}

// Plays from the point the environment names ("<index> <offset_ms>"), in
// the folder it names, as one game would: the player tunes in a second
// before it, listens, and leaves. Run by the tests below in a process of
// its own; skipped without them.
TEST(ResumeRun, OneGame) {
    char folder[MAX_PATH];
    char at[64];
    if (GetEnvironmentVariableA("TUNEBRIDGE_RESUME_FOLDER", folder, sizeof folder) == 0 ||
        GetEnvironmentVariableA("TUNEBRIDGE_RESUME_AT", at, sizeof at) == 0)
        GTEST_SKIP() << "run by the Resume tests";
    standin::install();
    ASSERT_TRUE(SetCurrentDirectoryA(folder));
    ASSERT_NE(standin::load_module(), nullptr);
    standin::call_site(host::list_build_call_site);
    unsigned index = 0, offset = 0;
    ASSERT_EQ(std::sscanf(at, "%u %u", &index, &offset), 2);
    standin::frame();
    standin::set_virtual_position(start_of(index) + offset - 1000);
    standin::tune_in();
    standin::frame();
    standin::pass_time(1000);
    standin::frame();
    standin::tune_away();
    standin::frame();
}

// One game in folder, played from the track at index, offset_ms into
// it; its own process.
void play_one_game(const std::string& folder, std::uint32_t index, std::uint32_t offset_ms,
                   const char* settings = "resume 1\r\n") {
    if (std::FILE* cfg = std::fopen((folder + "\\tunebridge.cfg").c_str(), "wb")) {
        std::fputs(settings, cfg);
        std::fclose(cfg);
    }
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string command = "\"" + std::string(exe) + "\" --gtest_filter=ResumeRun.OneGame \"" +
                          standin::module_path() + "\"";
    const std::string at = std::to_string(index) + " " + std::to_string(offset_ms);
    SetEnvironmentVariableA("TUNEBRIDGE_RESUME_FOLDER", folder.c_str());
    SetEnvironmentVariableA("TUNEBRIDGE_RESUME_AT", at.c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA("TUNEBRIDGE_RESUME_FOLDER", nullptr);
    SetEnvironmentVariableA("TUNEBRIDGE_RESUME_AT", nullptr);
    ASSERT_TRUE(started) << "error " << GetLastError();
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(code, 0u) << "the first game failed";
}

class Resume : public e2e::Playback {
protected:
    void SetUp() override {
        e2e::Playback::SetUp();
        add_tracks(dir_);
        mp3_folder_ = full_path("MP3\\");
    }

    std::string resume_file() const {
        return standin::read_file(dir_.path() + "\\tunebridge.resume");
    }
    // The file as the module's file writer leaves it, a moment after a
    // change: once it holds part, or as it stands after two seconds.
    std::string resume_file_with(const std::string& part) const {
        std::string now;
        for (int wait = 0; wait < 200; ++wait) {
            now = resume_file();
            if (now.find(part) != std::string::npos)
                break;
            Sleep(10);
        }
        return now;
    }

    // The next game: started, its list built, and a few minutes on other
    // stations, frame by frame, before the player tunes in to MP3.
    std::optional<standin::StreamPoint> next_game(const std::string& settings) {
        load(settings);
        build_list();
        for (int i = 0; i < 20; ++i) {
            standin::pass_time(15000);
            frame();
        }
        return standin::tune_in();
    }

    // The line of the log that says what became of the resume file.
    std::string resume_line() const {
        for (const std::string& line : log_lines()) {
            if (line.rfind("Resume: ", 0) == 0)
                return line;
        }
        return "(none)";
    }

    std::string mp3_folder_;
};

constexpr char resume_on[] = "resume 1\r\nlog 1\r\n";

TEST_F(Resume, TheNextGameStartsWhereTheLastOneLeftOff) {
    play_one_game(dir_.path(), 1, 12345);
    EXPECT_EQ(resume_file(), resume_text(mp3_folder_, "b.mp3", 12345));

    const std::optional<standin::StreamPoint> point = next_game(resume_on);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->index, 1u);
    EXPECT_EQ(point->offset_ms, 12345u) << "five minutes away do not move it on";
    EXPECT_EQ(current_index(), 1u);
    EXPECT_EQ(resume_line(), "Resume: the MP3 station starts at b.mp3, 0:12 in");
}

// The volume keys' offset comes back with the track, and each step is
// written as it is made; a file of an earlier version starts at 0 dB.
TEST_F(Resume, TheVolumeOffsetComesBackInTheNextGame) {
    const std::string keys = "resume 1\r\nkey_volume_up F8\r\nkey_volume_down F7\r\n";
    const auto mp3_volume = [] {
        standin::clear_stream_volumes();
        standin::service_pass(standin::volume_playing, standin::stream_handle_value);
        const std::vector<std::int32_t> volumes =
            standin::stream_volumes(standin::stream_handle_value);
        return volumes.empty() ? -1 : volumes.back();
    };
    dir_.write_file("tunebridge.resume", resume_text(mp3_folder_, "c.mp3", 4000, -4));
    ASSERT_TRUE(next_game(keys).has_value());
    frame();
    EXPECT_EQ(mp3_volume(), 63) << "-4 dB, as the last game left it";
    standin::press_key(VK_F8);
    frame();
    EXPECT_EQ(mp3_volume(), 79);
    const std::string file = resume_file_with("\r\nvolume_db=-2\r\n");
    EXPECT_NE(file.find("\r\ntrack=c.mp3\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\nvolume_db=-2\r\n"), std::string::npos) << file;
}

TEST_F(Resume, AFileWithoutAVolumeStartsAtZeroDecibels) {
    dir_.write_file("tunebridge.resume", resume_text(mp3_folder_, "c.mp3", 4000, std::nullopt));
    ASSERT_TRUE(next_game("resume 1\r\nkey_volume_up F8\r\n").has_value());
    EXPECT_EQ(current_index(), 2u);
    frame();
    standin::clear_stream_volumes();
    standin::service_pass(standin::volume_playing, standin::stream_handle_value);
    EXPECT_EQ(standin::stream_volumes(standin::stream_handle_value),
              std::vector<std::int32_t>{100});
}

// Until the first tune-in, each frame puts the station back at the point,
// at the clock's value: the music manager's own start-up came after the list.
TEST_F(Resume, HoldsTheStationUntilTheFirstTuneIn) {
    dir_.write_file("tunebridge.resume", resume_text(mp3_folder_, "c.mp3", 4000));
    load(resume_on);
    build_list();
    const std::uint32_t held = start_of(2) + 4000;
    EXPECT_EQ(resume_line(), "Resume: the MP3 station starts at c.mp3, 0:04 in");
    for (int i = 0; i < 3; ++i) {
        standin::pass_time(40000);
        station_position() = 777;
        frame();
        EXPECT_EQ(station_position(), held);
        EXPECT_EQ(station_tick(), standin::pause_mode_clock());
    }
    standin::tune_in();
    EXPECT_EQ(current_index(), 2u);
    frame();
    standin::pass_time(4000);
    standin::store_station_position();
    frame();
    EXPECT_EQ(station_position(), held + 4000) << "the station runs on once tuned in";
}

// A rescan before the first tune-in: the point is held at its track's new
// place.
TEST_F(Resume, ARescanBeforeTheFirstTuneInFindsThePointAgain) {
    dir_.write_file("tunebridge.resume", resume_text(mp3_folder_, "c.mp3", 4000));
    load("resume 1\r\nlog 1\r\nkey_rescan F11\r\n");
    build_list();
    frame();
    std::string first(std::size_t{track_lengths[0]} * 16, '\0');
    first.replace(0, 4, standin::mp3_frame_header);
    dir_.write_file("MP3\\0 first.mp3", first);
    standin::press_key(VK_F11);
    frame();
    ASSERT_EQ(standin::host_list_names().front(), "0 first.mp3") << "the list built again";
    frame();
    EXPECT_EQ(station_position(), start_of(3) + 4000) << "c.mp3 is now the fourth";
    EXPECT_EQ(standin::tune_in()->index, 3u);
}

TEST_F(Resume, ShuffleStartsItsRoundWithTheTrack) {
    play_one_game(dir_.path(), 2, 5000);
    const std::optional<standin::StreamPoint> point =
        next_game("resume 1\r\nshuffle 1\r\nshuffle_order 1\r\n");
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->index, 2u);
    frame();
    std::vector<std::uint32_t> round;
    for (int i = 0; i < 3; ++i) {
        advance();
        frame();
        round.push_back(current_index());
    }
    std::sort(round.begin(), round.end());
    EXPECT_EQ(round, (std::vector<std::uint32_t>{0, 1, 3})) << "c.mp3 played in this round";
}

// In a track's last 2 s, the next track starts at its beginning; after the
// last track, the first.
TEST_F(Resume, AtATracksEndTheNextOneStarts) {
    play_one_game(dir_.path(), 1, 18500);
    const std::optional<standin::StreamPoint> point = next_game(resume_on);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->index, 2u);
    EXPECT_EQ(point->offset_ms, 0u);
}

TEST_F(Resume, AfterTheLastTrackTheFirstStarts) {
    play_one_game(dir_.path(), 3, 9000);
    const std::optional<standin::StreamPoint> point = next_game(resume_on);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->index, 0u);
    EXPECT_EQ(point->offset_ms, 0u);
    EXPECT_EQ(resume_line(),
              "Resume: d.mp3 was at its end: the MP3 station starts at the next track");
}

// What the file holds (or its absence) gives the game's own start, and the
// log says why.
struct OwnStartCase {
    const char* name;
    const char* file; // null: none; "<folder>" stands for the MP3 folder
    const char* line; // the log's line, "<file>" for the file's path
};

const OwnStartCase own_start_cases[] = {
    {"NoFile", nullptr, "Resume: no <file> yet: the game picks where the MP3 station starts"},
    {"AnotherFolder", "folder=D:\\Elsewhere\\\r\ntrack=b.mp3\r\nposition_ms=5\r\n",
     "Resume: <file> is of another MP3 folder (D:\\Elsewhere\\): the game picks where the MP3 "
     "station starts"},
    {"TrackGone", "folder=<folder>\r\ntrack=gone.mp3\r\nposition_ms=5\r\n",
     "Resume: gone.mp3 is no longer in the MP3 list: the game picks where the MP3 station starts"},
    {"PastTheTracksEnd", "folder=<folder>\r\ntrack=a.mp3\r\nposition_ms=10000\r\n",
     "Resume: a.mp3 is shorter than the position kept (10000 ms): the game picks where the MP3 "
     "station starts"},
    {"Garbled", "folder=<folder>\r\n\x9A\x01garbage\xFF\r\n",
     "Resume: <file> holds bytes that are not UTF-8 text, or a control character: the game picks "
     "where the MP3 station starts"},
    {"NoPosition", "folder=<folder>\r\ntrack=b.mp3\r\nposition_ms=later\r\n",
     "Resume: <file> gives a position that is no whole number of milliseconds: the game picks "
     "where the MP3 station starts"},
    {"Empty", "", "Resume: <file> is empty: the game picks where the MP3 station starts"},
};

class OwnStart : public Resume, public testing::WithParamInterface<OwnStartCase> {};

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.replace(at, what.size(), with), at += with.size();
    return text;
}

TEST_P(OwnStart, WithTheReasonLogged) {
    const OwnStartCase& c = GetParam();
    const std::string file = dir_.path() + "\\tunebridge.resume";
    if (c.file != nullptr)
        dir_.write_file("tunebridge.resume", replaced(c.file, "<folder>", mp3_folder_));
    load(resume_on);
    build_list();
    // The music manager's start-up picked its point.
    const std::uint32_t own = station_position();
    const std::uint32_t own_tick = station_tick();
    for (int i = 0; i < 5; ++i) {
        standin::pass_time(10000);
        frame();
    }
    EXPECT_EQ(station_position(), own);
    EXPECT_EQ(station_tick(), own_tick);
    EXPECT_EQ(resume_line(), replaced(c.line, "<file>", full_path(file)));
    EXPECT_EQ(resume_file(), replaced(c.file != nullptr ? c.file : "", "<folder>", mp3_folder_))
        << "nothing is written before the player tunes in";
}

INSTANTIATE_TEST_SUITE_P(Resume, OwnStart, testing::ValuesIn(own_start_cases),
                         [](const testing::TestParamInfo<OwnStartCase>& info) {
                             return info.param.name;
                         });

// The module's renames of the file over the old one, and its opens and
// renames of any file on the game's thread.
std::atomic<int> replacements{0};
std::atomic<int> game_thread_calls{0};
DWORD game_thread = 0;
using MoveFileEx = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
using CreateFile = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                   HANDLE);
MoveFileEx real_move_file = nullptr;
CreateFile real_create_file = nullptr;
BOOL WINAPI counted_move_file(LPCWSTR from, LPCWSTR to, DWORD flags) {
    ++replacements;
    if (GetCurrentThreadId() == game_thread)
        ++game_thread_calls;
    return real_move_file(from, to, flags);
}
HANDLE WINAPI counted_create_file(LPCWSTR path, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                  HANDLE model) {
    if (GetCurrentThreadId() == game_thread)
        ++game_thread_calls;
    return real_create_file(path, access, share, security, disposition, flags, model);
}

// The file is written by the module's file writer, off the game's thread: a
// moment after each change, the file holds it, renamed in once.
TEST_F(Resume, WrittenWhenTheTrackChangesAndWhenThePositionIsStoredNotEachFrame) {
    load(resume_on);
    const HMODULE module = GetModuleHandleA("tunebridge.asi");
    real_move_file = reinterpret_cast<MoveFileEx>(standin::redirect_import(
        module, "KERNEL32.dll", "MoveFileExW", reinterpret_cast<void*>(&counted_move_file)));
    ASSERT_NE(real_move_file, nullptr);
    real_create_file = reinterpret_cast<CreateFile>(standin::redirect_import(
        module, "KERNEL32.dll", "CreateFileW", reinterpret_cast<void*>(&counted_create_file)));
    ASSERT_NE(real_create_file, nullptr);
    build_list();
    // The list build reads the file on the game's thread; the play writes
    // none there.
    game_thread = GetCurrentThreadId();
    // Frames at the game's pace; an event (a tune-in, a track's end, the
    // menu) happens in a frame, before its hook.
    auto frames = [this](int count) {
        for (int i = 0; i < count; ++i) {
            standin::pass_time(33);
            frame();
        }
    };
    // The file once it holds text, and the renames made by then, with time
    // for one more that should not come.
    auto written = [this](const std::string& text) {
        e2e::file_once(dir_.path() + "\\tunebridge.resume", text);
        e2e::let_writer_settle(100);
        return resume_file();
    };
    frames(50);
    e2e::let_writer_settle(100);
    EXPECT_EQ(replacements, 0) << "nothing played yet";

    standin::set_virtual_position(start_of(1) + 3000);
    standin::tune_in();
    frame();
    const std::string tuned_in = resume_text(mp3_folder_, "b.mp3", 3000);
    EXPECT_EQ(written(tuned_in), tuned_in) << "the track tuned in to";
    EXPECT_EQ(replacements, 1);
    frames(100);
    e2e::let_writer_settle(100);
    EXPECT_EQ(replacements, 1);

    advance();
    frame();
    const std::string next = resume_text(mp3_folder_, "c.mp3", 0);
    EXPECT_EQ(written(next), next) << "the next track";
    EXPECT_EQ(replacements, 2);
    frames(100);
    e2e::let_writer_settle(100);
    EXPECT_EQ(replacements, 2);

    // The menu: the game stores the station's position.
    standin::store_station_position();
    frame();
    const std::string stored = resume_text(mp3_folder_, "c.mp3", 3300);
    EXPECT_EQ(written(stored), stored);
    EXPECT_EQ(replacements, 3);

    // Away from the station, and back to the same track.
    frames(10);
    standin::tune_away();
    frame();
    const std::string away = resume_text(mp3_folder_, "c.mp3", 3630);
    EXPECT_EQ(written(away), away);
    EXPECT_EQ(replacements, 4);
    frames(100);
    standin::tune_in();
    frame();
    frames(100);
    e2e::let_writer_settle(100);
    EXPECT_EQ(replacements, 4);
    EXPECT_EQ(game_thread_calls, 0);
    EXPECT_EQ(GetFileAttributesA((dir_.path() + "\\tunebridge.resume.tmp").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

// The game ends while the file writer is in the middle of a write (held
// there by a slow disk, the temporary file open) and the latest point has
// not been written: the thread that ends the game writes it, whole.
using WriteFileCall = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileCall real_write_file = nullptr;
volatile bool slow_disk = false;
BOOL WINAPI slow_write_file(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD done,
                            LPOVERLAPPED overlapped) {
    if (slow_disk && GetCurrentThreadId() != game_thread)
        Sleep(2000);
    return real_write_file(file, bytes, count, done, overlapped);
}

TEST_F(Resume, TheGameEndingWithAWritePendingLeavesTheLastPoint) {
    char folder[MAX_PATH];
    if (GetEnvironmentVariableA("TUNEBRIDGE_RESUME_END", folder, sizeof folder) > 0) {
        ASSERT_TRUE(SetCurrentDirectoryA(folder));
        const HMODULE module = standin::load_module();
        ASSERT_NE(module, nullptr);
        game_thread = GetCurrentThreadId();
        real_write_file = reinterpret_cast<WriteFileCall>(standin::redirect_import(
            module, "KERNEL32.dll", "WriteFile", reinterpret_cast<void*>(&slow_write_file)));
        ASSERT_NE(real_write_file, nullptr);
        build_list();
        frame();
        standin::set_virtual_position(start_of(1) + 3000);
        standin::tune_in();
        frame();
        // The tune-in's title is on disk before the disk turns slow.
        ASSERT_EQ(e2e::file_once("np.txt", "b.mp3\r\n"), "b.mp3\r\n");
        slow_disk = true;
        // The player goes on to d.mp3, the writer held in its first write.
        for (int i = 0; i < 10; ++i) {
            advance();
            frame();
        }
        ExitProcess(0);
    }
    dir_.write_file("tunebridge.cfg",
                    std::string(resume_on) + "now_playing \"np.txt\"\r\nshow_banner 0\r\n");
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string command =
        "\"" + std::string(program) +
        "\" --gtest_filter=Resume.TheGameEndingWithAWritePendingLeavesTheLastPoint \"" +
        standin::module_path() + "\"";
    SetEnvironmentVariableA("TUNEBRIDGE_RESUME_END", dir_.path().c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA("TUNEBRIDGE_RESUME_END", nullptr);
    ASSERT_TRUE(started) << "error " << GetLastError();
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(resume_file(), resume_text(mp3_folder_, "d.mp3", 0));
    // The writer was stopped with the process inside a write of the
    // now-playing file, its temporary file open: the end still empties it.
    EXPECT_EQ(standin::read_file(dir_.path() + "\\np.txt"), "");
}

// Off (resume 0, or left out), no file is written.
class ResumeOff : public Resume, public testing::WithParamInterface<const char*> {};

TEST_P(ResumeOff, WritesNoFile) {
    load(GetParam());
    build_list();
    frame();
    standin::tune_in();
    frame();
    advance();
    frame();
    standin::store_station_position();
    frame();
    standin::tune_away();
    frame();
    EXPECT_EQ(GetFileAttributesA((dir_.path() + "\\tunebridge.resume").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

INSTANTIATE_TEST_SUITE_P(Resume, ResumeOff, testing::Values("resume 0\r\n", "log 1\r\n"));

TEST_F(Resume, TrackGoneSinceTheLastGame) {
    play_one_game(dir_.path(), 1, 12345);
    ASSERT_TRUE(DeleteFileA((dir_.path() + "\\MP3\\b.mp3").c_str()));
    load(resume_on);
    build_list();
    const std::uint32_t own = station_position();
    standin::pass_time(1000);
    frame();
    EXPECT_EQ(station_position(), own);
    EXPECT_EQ(
        resume_line(),
        "Resume: b.mp3 is no longer in the MP3 list: the game picks where the MP3 station starts");
}

// A folder where the file should be: it can be neither read nor replaced;
// the log says so once each, and the game plays on.
TEST_F(Resume, AFolderInTheFilesPlaceIsLoggedOnce) {
    ASSERT_TRUE(CreateDirectoryA((dir_.path() + "\\tunebridge.resume").c_str(), nullptr));
    load(resume_on);
    build_list();
    frame();
    standin::tune_in();
    frame();
    for (int i = 0; i < 3; ++i) {
        advance();
        frame();
    }
    standin::tune_away();
    frame();
    // The file writer logs the first failure, and tries the latest point
    // again for a while.
    e2e::let_writer_settle(2000);
    std::vector<std::string> lines;
    for (const std::string& line : log_lines()) {
        if (line.rfind("Resume: ", 0) == 0)
            lines.push_back(line.substr(0, line.find(" (error")));
    }
    const std::string file = full_path(dir_.path() + "\\tunebridge.resume");
    EXPECT_EQ(lines, (std::vector<std::string>{"Resume: " + file + " cannot be read",
                                               "Resume: " + file + " cannot be written"}));
    EXPECT_EQ(GetFileAttributesA((file + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Off, a file from an earlier game is neither read nor replaced.
TEST_F(Resume, OffLeavesTheFileAlone) {
    const std::string kept = resume_text(mp3_folder_, "c.mp3", 4000);
    dir_.write_file("tunebridge.resume", kept);
    load("resume 0\r\n");
    build_list();
    const std::uint32_t own = station_position();
    frame();
    EXPECT_EQ(station_position(), own);
    standin::tune_in();
    frame();
    advance();
    frame();
    standin::tune_away();
    frame();
    EXPECT_EQ(resume_file(), kept);
}

// Names in any script, in folders inside the MP3 folder: the list has
// each in the code page (short names where it cannot spell a part), and
// the file in UTF-8; the next game finds the track again, the only one of
// its list: the position tells. Run under code pages 1252 and 65001.
class ResumeNames : public e2e::Playback, public testing::WithParamInterface<const wchar_t*> {};

void write_wide(const std::wstring& path, const std::string& bytes) {
    for (std::size_t at = path.find(L'\\'); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(file);
}

TEST_P(ResumeNames, AreFoundAgainInTheNextGame) {
    std::string bytes(160000, '\0'); // 10 s
    bytes.replace(0, 4, standin::mp3_frame_header);
    write_wide(std::wstring(L"MP3\\") + GetParam(), bytes);
    constexpr char settings[] = "resume 1\r\nsubfolders 1\r\nlog 1\r\n";
    play_one_game(dir_.path(), 0, 6500, settings);
    const std::string kept = standin::read_file(dir_.path() + "\\tunebridge.resume");
    EXPECT_NE(kept.find("\r\nposition_ms=6500\r\n"), std::string::npos) << kept;

    load(settings);
    build_list();
    ASSERT_EQ(standin::host_list_names().size(), 1u);
    standin::pass_time(60000);
    frame();
    const std::optional<standin::StreamPoint> point = standin::tune_in();
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->index, 0u);
    EXPECT_EQ(point->offset_ms, 6500u) << kept;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ResumeNames,
    testing::Values(L"Caf\u00E9\\D\u00E9j\u00E0 vu.mp3",
                    L"\u041A\u0438\u043D\u043E\\\u0413\u0440\u0443\u043F\u043F\u0430.mp3",
                    L"\u6771\u4EAC.mp3"));

} // namespace
