// The library cache across starts of the game: each start is a process of
// its own (start-up runs once a process), this program started again in the
// game's folder to run the start below and write what it saw.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "standin/standin.h"
#include "tests/e2e/playback.h"
#include "tests/support/id3v2_file.h"

namespace {

namespace v2 = id3v2_file;
using e2e::mp3_file;
using e2e::tag_block;

constexpr char report_name[] = "start report.txt";

// --- One start, in a process of its own -------------------------------------

using FOpen = FILE*(__cdecl*)(const char* path, const char* mode);
FOpen module_fopen = nullptr;
std::vector<std::string> module_track_opens;

bool is_track_path(const std::string& path) {
    return path.size() > 4 && _stricmp(path.c_str() + path.size() - 4, ".mp3") == 0;
}

FILE* __cdecl counting_fopen(const char* path, const char* mode) {
    if (path != nullptr && is_track_path(path))
        module_track_opens.push_back(path);
    return module_fopen(path, mode);
}

std::string utf8(const std::wstring& text) {
    char out[1024];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out,
                                      sizeof out, nullptr, nullptr);
    return std::string(out, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The start itself: the game loads the module and builds its list; the
// report holds the audio library's opens, the module's own opens of track
// files, and each track's name, length, title and volume at the station's
// normal level.
TEST(LibraryCacheStart, DISABLED_InTheGameFolder) {
    standin::install();
    HMODULE module = standin::load_module();
    ASSERT_NE(module, nullptr);
    module_fopen = reinterpret_cast<FOpen>(standin::redirect_import(
        module, "msvcrt.dll", "fopen", reinterpret_cast<void*>(&counting_fopen)));
    ASSERT_NE(module_fopen, nullptr);
    standin::call_site(host::list_build_call_site);
    std::ostringstream report;
    report << "library opens " << standin::stream_files_opened() << "\n";
    report << "module opens " << module_track_opens.size() << "\n";
    for (const std::string& path : module_track_opens)
        report << "module opened " << path << "\n";
    const std::vector<const host::TrackRecord*> records = standin::host_records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        host::at<std::uint32_t>(host::current_track_index) =
            static_cast<std::uint32_t>((i + records.size() - 1) % records.size());
        standin::call_site(host::advance_site);
        host::at<std::uint8_t>(host::player_active) = 1;
        standin::clear_stream_volumes();
        standin::service_pass();
        const std::vector<std::int32_t> volumes = standin::stream_volumes();
        report << "track " << records[i]->name << " | " << records[i]->length_ms << " ms | "
               << utf8(e2e::shown_title()) << " | volume "
               << (volumes.empty() ? -1 : volumes.back()) << "\n";
    }
    std::FILE* file = std::fopen(report_name, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(report.str().data(), 1, report.str().size(), file);
    std::fclose(file);
}

// Runs the start above in the current folder; what it reported.
struct Start {
    int library_opens = -1;
    std::vector<std::string> module_opened;
    std::vector<std::string> tracks; // "name | length | title | volume", list order
    std::vector<std::string> log;
};

Start start_game() {
    DeleteFileA(report_name);
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string command = "\"" + std::string(program) +
                          "\" --gtest_also_run_disabled_tests "
                          "--gtest_filter=LibraryCacheStart.DISABLED_InTheGameFolder \"" +
                          standin::module_path() + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    Start start;
    if (!CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "the start cannot be run, error " << GetLastError();
        return start;
    }
    WaitForSingleObject(process.hProcess, 50000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u) << "the start failed";
    std::istringstream report(standin::read_file(report_name));
    for (std::string line; std::getline(report, line);) {
        if (line.rfind("library opens ", 0) == 0)
            start.library_opens = std::stoi(line.substr(14));
        else if (line.rfind("module opened ", 0) == 0)
            start.module_opened.push_back(line.substr(14));
        else if (line.rfind("track ", 0) == 0)
            start.tracks.push_back(line.substr(6));
    }
    std::istringstream log(standin::read_file("tunebridge.log"));
    for (std::string line; std::getline(log, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        start.log.push_back(line);
    }
    return start;
}

std::string cache_line(const Start& start) {
    std::string lines;
    for (const std::string& line : start.log)
        if (line.find("Library cache") != std::string::npos)
            lines += line + "\n";
    return lines;
}

// --- The game's folder ---------------------------------------------------------

constexpr char cache_settings[] = "log 1\r\nlibrary_cache 1\r\nid3v2 1\r\nsubfolders 1\r\n"
                                  "unicode_titles 1\r\nreplay_gain 1\r\n";

std::string gain_tag(const std::string& title, const std::string& artist, const char* gain) {
    std::string frames =
        v2::frame(3, "TIT2", v2::ansi_text(title)) + v2::frame(3, "TPE1", v2::ansi_text(artist));
    if (gain != nullptr)
        frames +=
            v2::frame(3, "TXXX", v2::ansi_text(std::string("REPLAYGAIN_TRACK_GAIN") + '\0' + gain));
    return v2::tag(3, frames);
}

// A track of size bytes: an ID3v2 tag with the title, the artist and a gain,
// a frame and filler.
std::string track(const std::string& title, const std::string& artist, std::size_t size,
                  const char* gain = nullptr) {
    std::string bytes = gain_tag(title, artist, gain) + mp3_file();
    bytes.resize(size, '\x55');
    return bytes;
}

class LibraryCache : public testing::Test {
protected:
    void SetUp() override {
        dir_.write_file("tunebridge.cfg", cache_settings);
        dir_.write_file("MP3\\Artist\\Album\\01 First.mp3",
                        track("First", "Artist", 48000, "-6.00 dB"));
        dir_.write_file("MP3\\Artist\\Album\\02 Second.mp3", track("Second", "Artist", 32000));
        dir_.write_file("MP3\\v1.mp3", mp3_file(tag_block("Old Song", "Old Band")));
        dir_.write_file("MP3\\plain.mp3",
                        std::string(standin::mp3_frame_header) + std::string(20000, '\x11'));
        dir_.write_file("MP3\\notes.txt", "not a track");
        dir_.write_file("Music\\target.mp3", track("Linked", "Elsewhere", 24000, "+2.00 dB"));
        dir_.add_shortcut("link.mp3.lnk", dir_.path() + "\\Music\\target.mp3");
    }
    standin::WorkDir dir_;
};

FILETIME write_time_of(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

void set_write_time(const std::string& path, const FILETIME& time) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

} // namespace

// The second start answers every file from the cache: the audio library
// opens none, the module reads none, and the list is the same to the last
// field; the third start, with nothing changed, writes no cache.
TEST_F(LibraryCache, ASecondStartOpensNoTrackFile) {
    const Start first = start_game();
    EXPECT_EQ(first.library_opens, 6) << cache_line(first); // the five entries and the target
    EXPECT_EQ(first.tracks.size(), 5u);
    EXPECT_NE(cache_line(first).find("Library cache: no tunebridge.cache yet"), std::string::npos)
        << cache_line(first);
    EXPECT_NE(
        cache_line(first).find("Library cache: 0 of 5 tracks from the cache, 5 read; written, "),
        std::string::npos)
        << cache_line(first);
    const std::string written = standin::read_file("tunebridge.cache");
    ASSERT_FALSE(written.empty());

    const Start second = start_game();
    EXPECT_EQ(second.library_opens, 0);
    EXPECT_EQ(second.module_opened, std::vector<std::string>{});
    EXPECT_EQ(second.tracks, first.tracks);
    EXPECT_EQ(cache_line(second),
              "Library cache: 5 of 5 tracks from the cache, 0 read; unchanged\n");
    EXPECT_EQ(standin::read_file("tunebridge.cache"), written);
}

// Each kind of change is read again, alone: the audio library opens that
// file only, the module reads its tags only, and the list shows what the
// file holds now; the start after it reads nothing again.
TEST_F(LibraryCache, AChangedFileIsReadAgainAlone) {
    const std::string first_path = "MP3\\Artist\\Album\\01 First.mp3";
    const std::string second_path = "MP3\\Artist\\Album\\02 Second.mp3";
    const std::string target_path = "Music\\target.mp3";
    struct Case {
        const char* what;
        void (*change)(const std::string& first, const std::string& second,
                       const std::string& target, standin::WorkDir& dir);
        const char* opened; // the file the module reads again
        const char* shows;  // a title the list shows after it
    };
    const Case cases[] = {
        {"its size",
         [](const std::string& first, const std::string&, const std::string&,
            standin::WorkDir& dir) {
             dir.write_file(first, track("First, longer", "Artist", 64000, "-6.00 dB"));
         },
         "01 First.mp3", "Artist - First, longer"},
        {"its write time alone",
         [](const std::string&, const std::string& second, const std::string&, standin::WorkDir&) {
             FILETIME time = write_time_of(second);
             time.dwHighDateTime += 1;
             set_write_time(second, time);
         },
         "02 Second.mp3", "Artist - Second"},
        {"its change time alone: the same size and write time",
         [](const std::string&, const std::string& second, const std::string&,
            standin::WorkDir& dir) {
             const FILETIME time = write_time_of(second);
             dir.write_file(second, track("Secnod", "Artist", 32000));
             set_write_time(second, time);
         },
         "02 Second.mp3", "Artist - Secnod"},
        {"replaced by another file of the same size and write time",
         [](const std::string& first, const std::string&, const std::string&,
            standin::WorkDir& dir) {
             const FILETIME time = write_time_of(first);
             dir.write_file("MP3\\new.tmp", track("Fresh", "Artist", 64000, "-6.00 dB"));
             set_write_time("MP3\\new.tmp", time);
             ASSERT_TRUE(MoveFileExA("MP3\\new.tmp", first.c_str(), MOVEFILE_REPLACE_EXISTING));
         },
         "01 First.mp3", "Artist - Fresh"},
        {"a shortcut's target",
         [](const std::string&, const std::string&, const std::string& target,
            standin::WorkDir& dir) {
             dir.write_file(target, track("Relinked", "Elsewhere", 24000, "+2.00 dB"));
             FILETIME time = write_time_of(target);
             time.dwHighDateTime += 1;
             set_write_time(target, time);
         },
         "target.mp3", "Elsewhere - Relinked"},
    };
    ASSERT_EQ(start_game().library_opens, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(first_path, second_path, target_path, dir_);
        const Start changed = start_game();
        EXPECT_EQ(changed.library_opens, 1) << cache_line(changed);
        ASSERT_EQ(changed.module_opened.size(), 1u);
        EXPECT_NE(changed.module_opened[0].find(c.opened), std::string::npos)
            << changed.module_opened[0];
        std::string shown;
        for (const std::string& t : changed.tracks)
            shown += t + "\n";
        EXPECT_NE(shown.find(std::string("| ") + c.shows + " |"), std::string::npos) << shown;
        EXPECT_NE(cache_line(changed).find("4 of 5 tracks from the cache, 1 read; written"),
                  std::string::npos)
            << cache_line(changed);
        const Start after = start_game();
        EXPECT_EQ(after.library_opens, 0);
        EXPECT_EQ(after.tracks, changed.tracks);
    }
}

// A file removed is dropped from the cache, one added read alone.
TEST_F(LibraryCache, AFileRemovedAndOneAdded) {
    ASSERT_EQ(start_game().library_opens, 6);
    ASSERT_TRUE(DeleteFileA("MP3\\v1.mp3"));
    dir_.write_file("MP3\\added.mp3", track("Added", "Band", 16000));
    const Start changed = start_game();
    EXPECT_EQ(changed.library_opens, 1);
    ASSERT_EQ(changed.module_opened.size(), 1u);
    EXPECT_NE(changed.module_opened[0].find("added.mp3"), std::string::npos);
    ASSERT_EQ(changed.tracks.size(), 5u);
    std::string shown;
    for (const std::string& t : changed.tracks)
        shown += t + "\n";
    EXPECT_EQ(shown.find("v1.mp3"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Band - Added"), std::string::npos) << shown;
    EXPECT_EQ(start_game().library_opens, 0);
}

// A cache that cannot be trusted is read by no one: every file is read, the
// log says why in one line, and the cache is written anew for the next start.
TEST_F(LibraryCache, ACacheThatCannotBeTrustedIsWrittenAnew) {
    struct Case {
        const char* what;
        void (*spoil)(std::string& cache, standin::WorkDir& dir);
        const char* why;
    };
    const Case cases[] = {
        {"truncated", [](std::string& cache, standin::WorkDir&) { cache.resize(cache.size() / 2); },
         "Library cache: tunebridge.cache is cut short or damaged: it is written anew"},
        {"a flipped byte",
         [](std::string& cache, standin::WorkDir&) { cache[cache.size() / 2] ^= 0x20; },
         "Library cache: tunebridge.cache is cut short or damaged: it is written anew"},
        {"an older format", [](std::string& cache, standin::WorkDir&) { cache[8] = 0; },
         "Library cache: tunebridge.cache is of another format: it is written anew"},
        {"another folder's",
         [](std::string&, standin::WorkDir& dir) {
             ASSERT_TRUE(MoveFileA("MP3", "Tunes"));
             dir.write_file("tunebridge.cfg", std::string(cache_settings) + "directory Tunes\r\n");
         },
         "Library cache: tunebridge.cache is of another MP3 folder: it is written anew"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(start_game().library_opens, c.what == cases[0].what ? 6 : 0);
        std::string cache = standin::read_file("tunebridge.cache");
        c.spoil(cache, dir_);
        dir_.write_file("tunebridge.cache", cache);
        const Start spoiled = start_game();
        EXPECT_EQ(spoiled.library_opens, 6);
        EXPECT_EQ(spoiled.tracks.size(), 5u);
        EXPECT_NE(cache_line(spoiled).find(std::string(c.why) + "\n"), std::string::npos)
            << cache_line(spoiled);
        EXPECT_NE(cache_line(spoiled).find("0 of 5 tracks from the cache, 5 read; written"),
                  std::string::npos)
            << cache_line(spoiled);
    }
    EXPECT_EQ(start_game().library_opens, 0);
}

// Off, no cache is read or written: every start opens every file.
TEST_F(LibraryCache, OffReadsAndWritesNone) {
    ASSERT_EQ(start_game().library_opens, 6);
    const std::string written = standin::read_file("tunebridge.cache");
    dir_.write_file("tunebridge.cfg", "log 1\r\nid3v2 1\r\nsubfolders 1\r\nunicode_titles 1\r\n"
                                      "replay_gain 1\r\nlibrary_cache 0\r\n");
    ASSERT_TRUE(DeleteFileA("MP3\\v1.mp3"));
    const Start off = start_game();
    EXPECT_EQ(off.library_opens, 5);
    EXPECT_EQ(off.module_opened.size(), 4u);
    EXPECT_EQ(cache_line(off), "");
    EXPECT_EQ(standin::read_file("tunebridge.cache"), written);
}

namespace {

using OpenStream = void*(__stdcall*)(void* driver, const char* path, std::int32_t memory);

const char* const stream_calls[] = {"_AIL_open_stream@12", "_AIL_stream_ms_position@12",
                                    "_AIL_close_stream@4"};

std::vector<void*> game_slots() {
    std::vector<void*> held;
    for (const char* name : stream_calls)
        held.push_back(*standin::import_slot(GetModuleHandleA(nullptr), "mss32.dll", name));
    held.push_back(
        *standin::import_slot(GetModuleHandleA(nullptr), "KERNEL32.dll", "OutputDebugStringA"));
    return held;
}

std::vector<void*> slots_during_scan;

OpenStream other_plugin_next = nullptr;
int other_plugin_opens = 0;
void* __stdcall other_plugin_open(void* driver, const char* path, std::int32_t memory) {
    ++other_plugin_opens;
    return other_plugin_next(driver, path, memory);
}

} // namespace

// The module answers the game's three stream calls and its debug output
// during the list build only: before and after it the slots hold what they
// held.
TEST_F(LibraryCache, TheSlotsAreTheGamesAgainAfterTheBuild) {
    standin::install();
    const std::vector<void*> before = game_slots();
    ASSERT_NE(standin::load_module(), nullptr);
    EXPECT_EQ(game_slots(), before);
    standin::during_next_scan([] { slots_during_scan = game_slots(); });
    standin::call_site(host::list_build_call_site);
    ASSERT_EQ(slots_during_scan.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NE(slots_during_scan[i], before[i]) << i;
    EXPECT_EQ(game_slots(), before);
    EXPECT_EQ(standin::host_list_names().size(), 5u);
}

// Another plugin that hooked the game's open before the module came keeps
// its hook, behind the module's answer: it sees every open the cache does
// not answer, and none that it does.
TEST_F(LibraryCache, AnotherPluginsHookOnTheOpenIsChained) {
    standin::install();
    other_plugin_next = reinterpret_cast<OpenStream>(
        standin::redirect_import(GetModuleHandleA(nullptr), "mss32.dll", "_AIL_open_stream@12",
                                 reinterpret_cast<void*>(&other_plugin_open)));
    ASSERT_NE(other_plugin_next, nullptr);
    const std::vector<void*> before = game_slots();
    ASSERT_NE(standin::load_module(), nullptr);
    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(other_plugin_opens, 6);
    EXPECT_EQ(standin::stream_files_opened(), 6);
    EXPECT_EQ(game_slots(), before);
    const std::vector<std::string> first = standin::host_list_names();
    const std::vector<const host::TrackRecord*> records = standin::host_records();
    std::vector<std::uint32_t> lengths;
    for (const host::TrackRecord* record : records)
        lengths.push_back(record->length_ms);

    // The next build, from the cache the first one left.
    standin::free_host_list();
    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(other_plugin_opens, 6);
    EXPECT_EQ(standin::stream_files_opened(), 6);
    EXPECT_EQ(game_slots(), before);
    EXPECT_EQ(standin::host_list_names(), first);
    std::vector<std::uint32_t> again;
    for (const host::TrackRecord* record : standin::host_records())
        again.push_back(record->length_ms);
    EXPECT_EQ(again, lengths);
}

// A hook another plugin puts on the open while the build runs stays, with
// the module's answer behind it; the next build is answered from the cache
// through it, and the hook sees only what the cache does not answer.
TEST_F(LibraryCache, AHookTakenDuringTheBuildKeepsTheAnswerBehindIt) {
    standin::install();
    ASSERT_NE(standin::load_module(), nullptr);
    standin::during_next_scan([] {
        other_plugin_next = reinterpret_cast<OpenStream>(
            standin::redirect_import(GetModuleHandleA(nullptr), "mss32.dll", "_AIL_open_stream@12",
                                     reinterpret_cast<void*>(&other_plugin_open)));
    });
    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(*standin::import_slot(GetModuleHandleA(nullptr), "mss32.dll", "_AIL_open_stream@12"),
              reinterpret_cast<void*>(&other_plugin_open));
    const std::vector<std::string> first = standin::host_list_names();
    EXPECT_EQ(first.size(), 5u);
    const int opened = standin::stream_files_opened();
    dir_.write_file("MP3\\added.mp3", track("Added", "Band", 16000));
    other_plugin_opens = 0;
    standin::free_host_list();
    standin::call_site(host::list_build_call_site);
    // Every entry passes the hook; the audio library opens the new one alone.
    EXPECT_EQ(other_plugin_opens, 7);
    EXPECT_EQ(standin::stream_files_opened(), opened + 1);
    EXPECT_EQ(standin::host_list_names().size(), 6u);
    const std::string log = standin::read_file("tunebridge.log");
    EXPECT_NE(log.find("Another plugin hooked the game's _AIL_open_stream@12 during the list "
                       "build"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Library cache: 5 of 6 tracks from the cache, 1 read; written"),
              std::string::npos)
        << log;
}

// The cache keeps what the files hold, not what the settings made of it: a
// start with other title settings reads nothing and shows the tracks as a
// start without the cache would. With levelling newly on, the tracks whose
// gains were not kept are read once more, for them.
TEST_F(LibraryCache, ASettingsChangeIsTakenFromTheCache) {
    const std::string base = "log 1\r\nlibrary_cache 1\r\nsubfolders 1\r\nunicode_titles 1\r\n";
    struct Case {
        const char* what;
        std::string before, after;
        int opened; // by the start after the change
    };
    const Case cases[] = {
        {"id3v2 turned off", base + "id3v2 1\r\nreplay_gain 1\r\n", base + "replay_gain 1\r\n", 0},
        {"id3v2 turned on", base + "replay_gain 1\r\n", base + "id3v2 1\r\nreplay_gain 1\r\n", 0},
        {"tidy titles", base + "id3v2 1\r\n", base + "id3v2 1\r\ntidy_titles 1\r\n", 0},
        {"levelling turned on", base + "id3v2 1\r\n", base + "id3v2 1\r\nreplay_gain 1\r\n", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA("tunebridge.cache");
        dir_.write_file("tunebridge.cfg", c.before);
        ASSERT_EQ(start_game().library_opens, 6);
        dir_.write_file("tunebridge.cfg", c.after);
        const Start changed = start_game();
        EXPECT_EQ(changed.library_opens, c.opened) << cache_line(changed);
        DeleteFileA("tunebridge.cache");
        dir_.write_file("tunebridge.cfg", c.after + "library_cache 0\r\n");
        EXPECT_EQ(start_game().tracks, changed.tracks);
    }
}

namespace {

// The module's opens and renames of its own files (the cache, the resume
// file), each with the thread that made it.
struct OwnFileCall {
    DWORD thread;
    std::wstring path;
};
std::mutex own_file_calls_lock;
std::vector<OwnFileCall> own_file_calls;

void note_own_file(const wchar_t* path) {
    const std::wstring text = path != nullptr ? path : L"";
    if (text.find(L"tunebridge.cache") == std::wstring::npos &&
        text.find(L"tunebridge.resume") == std::wstring::npos)
        return;
    const std::lock_guard<std::mutex> hold(own_file_calls_lock);
    own_file_calls.push_back({GetCurrentThreadId(), text});
}

using CreateFileCall = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                       HANDLE);
using MoveFileCall = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
CreateFileCall module_create_file = nullptr;
MoveFileCall module_move_file = nullptr;

HANDLE WINAPI noted_create_file(LPCWSTR path, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE model) {
    note_own_file(path);
    return module_create_file(path, access, share, security, disposition, flags, model);
}

BOOL WINAPI noted_move_file(LPCWSTR from, LPCWSTR to, DWORD flags) {
    note_own_file(to);
    return module_move_file(from, to, flags);
}

// The calls made so far whose path ends in ending, on the game's thread
// (on_game) or off it.
int own_calls(const wchar_t* ending, bool on_game, DWORD game) {
    const std::lock_guard<std::mutex> hold(own_file_calls_lock);
    const std::wstring end = ending;
    int count = 0;
    for (const OwnFileCall& call : own_file_calls)
        if (call.path.size() >= end.size() &&
            call.path.compare(call.path.size() - end.size(), end.size(), end) == 0 &&
            (call.thread == game) == on_game)
            ++count;
    return count;
}

} // namespace

// Once the game runs, the module's file writer writes the cache a rescan
// made and the resume point of a track change: the game's thread opens and
// renames none of them. The cache it wrote answers the next start whole.
TEST_F(LibraryCache, ARescanAndATrackChangeWriteOffTheGamesThread) {
    dir_.write_file("tunebridge.cfg",
                    std::string(cache_settings) + "resume 1\r\nkey_rescan F11\r\n");
    standin::install();
    const HMODULE module = standin::load_module();
    ASSERT_NE(module, nullptr);
    module_create_file = reinterpret_cast<CreateFileCall>(standin::redirect_import(
        module, "KERNEL32.dll", "CreateFileW", reinterpret_cast<void*>(&noted_create_file)));
    module_move_file = reinterpret_cast<MoveFileCall>(standin::redirect_import(
        module, "KERNEL32.dll", "MoveFileExW", reinterpret_cast<void*>(&noted_move_file)));
    ASSERT_NE(module_create_file, nullptr);
    ASSERT_NE(module_move_file, nullptr);
    const DWORD game = GetCurrentThreadId();
    // The start-up's build writes its cache at once, before the first frame.
    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(own_calls(L"tunebridge.cache", true, game), 2) << "read, then renamed in";
    EXPECT_EQ(own_calls(L"tunebridge.cache.new", true, game), 1);
    const std::string first = standin::read_file("tunebridge.cache");
    ASSERT_FALSE(first.empty());
    standin::frame();
    {
        const std::lock_guard<std::mutex> hold(own_file_calls_lock);
        own_file_calls.clear();
    }
    standin::tune_in();
    standin::frame();
    standin::call_site(host::advance_site);
    standin::frame();

    dir_.write_file("MP3\\added.mp3", track("Added", "Band", 16000));
    standin::tune_away();
    standin::frame();
    standin::press_key(VK_F11);
    standin::frame();
    ASSERT_EQ(standin::host_list_names().size(), 6u) << "the list built again";
    std::string rewritten = first;
    for (int wait = 0; wait < 200 && rewritten == first; ++wait) {
        Sleep(10);
        rewritten = standin::read_file("tunebridge.cache");
    }
    EXPECT_NE(rewritten, first) << "the rescan's cache is written";
    e2e::let_writer_settle();
    for (const wchar_t* file : {L"tunebridge.cache", L"tunebridge.cache.new", L"tunebridge.resume",
                                L"tunebridge.resume.tmp"})
        EXPECT_EQ(own_calls(file, true, game), 0) << "on the game's thread: " << utf8(file);
    EXPECT_EQ(own_calls(L"tunebridge.cache", false, game), 1) << "renamed in by the writer";
    // A burst of points writes the last one: one rename at least.
    EXPECT_GE(own_calls(L"tunebridge.resume", false, game), 1);
    const std::string log = standin::read_file("tunebridge.log");
    EXPECT_NE(log.find("Library cache: 5 of 6 tracks from the cache, 1 read; being written, "),
              std::string::npos)
        << log;

    const Start next = start_game();
    EXPECT_EQ(next.library_opens, 0);
    EXPECT_EQ(next.tracks.size(), 6u);
}
