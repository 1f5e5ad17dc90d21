// The whole module inside the stand-in host: the catalogue build over 10,000
// files against a bare read of each file's tag blocks, one advance deep in a
// long list, the key queries and the cost of a frame, one stream volume call
// levelled against the call without the module and the first call for a new
// track (its file read), and the start-up itself, with and without
// tunebridge.log, and with a settings file of 10 MB. The volume levelling is on throughout
// ("replay_gain 1", as shipped): its gains are read when a track plays, not at the catalogue build.
// With the argument "id3v2" the module reads ID3v2 tags too, over a folder of a quarter 2.3 and a
// quarter 2.4 tags (the 2.4 ones behind a 100 KB picture, both with ReplayGain frames), and the
// bare loop reads 4 KiB at each file's start as well as its last 128 bytes. With "log" the module
// writes its log ("log 1") while it builds the catalogue. With "walk" the
// whole list build over 10,000 files in 500 folders with subfolders 1,
// against the same files in one folder with subfolders 0. With "resume" the
// game thread's cost of a track change with resume 1, which hands the new
// point of tunebridge.resume to the file writer in that frame, against
// resume 0: back to back, and with the writer asleep at each change. With "rescan" the
// rescan key's list build against the start-up's, 1,000 and 10,000 tracks.
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "library/cache_file.h"
#include "standin/standin.h"
#include "tests/support/id3v2_file.h"

namespace {

constexpr int file_count = 10000;
constexpr int rounds = 9;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best time of each pass, the passes taking turns in every round so that
// a slow stretch of the machine weighs on all of them alike.
template <std::size_t count, typename Pass>
std::array<double, count> best_seconds(const std::array<Pass, count>& passes) {
    std::array<double, count> best;
    best.fill(1e30);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto start = Clock::now();
            passes[i]();
            const double took = seconds_since(start);
            best[i] = took < best[i] ? took : best[i];
        }
    }
    return best;
}

void write_code_byte(std::uintptr_t address, std::uint8_t value) {
    DWORD previous;
    VirtualProtect(reinterpret_cast<void*>(address), 1, PAGE_EXECUTE_READWRITE, &previous);
    host::at<std::uint8_t>(address) = value;
    VirtualProtect(reinterpret_cast<void*>(address), 1, previous, &previous);
}

std::string id3v1_block() {
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, 5, "Title");
    tag.replace(33, 6, "Artist");
    return tag;
}

std::string id3v2_tag(int version, bool picture_first) {
    namespace v2 = id3v2_file;
    std::string frames = picture_first ? v2::picture(version, 100 * 1024) : "";
    frames +=
        v2::frame(version, "TIT2", v2::utf16_text(u"A title longer than an ID3v1 field holds"));
    frames += v2::frame(version, "TPE1", v2::utf16_text(u"Artist"));
    frames += v2::frame(version, "TALB", v2::utf16_text(u"Album"));
    frames += v2::frame(version, version == 4 ? "TDRC" : "TYER", v2::utf16_text(u"1998"));
    frames += v2::frame(version, "TRCK", v2::utf16_text(u"3/12"));
    frames += v2::frame(version, "TXXX",
                        v2::utf8_text(std::string("REPLAYGAIN_TRACK_GAIN\0-7.89 dB", 30)));
    frames += v2::frame(version, "TXXX",
                        v2::utf8_text(std::string("REPLAYGAIN_ALBUM_GAIN\0-8.12 dB", 30)));
    return v2::tag(version, frames, 1024);
}

// Without ID3v2: half the files with an ID3v1 tag. With it: half with an
// ID3v1 tag alone, a quarter with a 2.3 tag, a quarter with a 2.4 tag behind
// a picture.
void make_folder(const standin::WorkDir& dir, bool id3v2) {
    const std::string body = standin::mp3_frame_header + std::string(4092, '\xFF');
    const std::string tags[] = {id3v1_block(), "", id3v2_tag(3, false), id3v2_tag(4, true)};
    for (int i = 0; i < file_count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "MP3\\track%05d.mp3", i);
        if (!id3v2)
            dir.write_file(name, i % 2 == 0 ? body + tags[0] : body);
        else if (i % 4 < 2)
            dir.write_file(name, body + tags[0]);
        else
            dir.write_file(name, tags[i % 4] + body);
    }
}

// Counts the module's calls of GetAsyncKeyState by redirecting its import;
// with keys_stubbed they return at once, so that a frame's own cost shows.
int key_queries = 0;
bool keys_stubbed = false;
SHORT WINAPI counting_key_state(int key) {
    ++key_queries;
    return keys_stubbed ? 0 : GetAsyncKeyState(key);
}

// Under Wine each GetForegroundWindow asks the wine server, tens of
// microseconds; stubbed, it answers with the game's window at once.
HWND WINAPI stubbable_foreground_window() {
    return keys_stubbed ? standin::game_window() : GetForegroundWindow();
}

bool count_key_queries(HMODULE module) {
    standin::redirect_import(module, "user32.dll", "GetForegroundWindow",
                             reinterpret_cast<void*>(&stubbable_foreground_window));
    return standin::redirect_import(module, "user32.dll", "GetAsyncKeyState",
                                    reinterpret_cast<void*>(&counting_key_state)) != nullptr;
}

// What the module reads of a file, and nothing else: the last 128 bytes, and
// with ID3v2 the first 4 KiB too, unbuffered as the module reads.
bool bare_with_id3v2 = false;
void bare_read(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    std::setvbuf(file, nullptr, _IONBF, 0);
    unsigned char start[4096];
    if (bare_with_id3v2)
        std::fread(start, 1, sizeof start, file);
    unsigned char block[128];
    std::fseek(file, -128, SEEK_END);
    std::fread(block, 1, sizeof block, file);
    std::fclose(file);
}

// Start-up runs once a process: each start is a process of its own, which
// loads the module over a folder of a few tracks and hands back the time
// the load took, in microseconds, as its exit code.
constexpr char start_up_argument[] = "start-up";
constexpr int start_up_rounds = 9;

// With big, the settings file is 10 MB of lines pasted from a log, of
// which the module reads the first MiB.
int one_start_up(bool log, bool big) {
    standin::install();
    standin::WorkDir dir;
    for (int i = 0; i < 8; ++i)
        dir.add_track("track" + std::to_string(i) + ".mp3");
    std::string settings = std::string("id3v2 1\r\nshufle 1\r\n") + (log ? "log 1\r\n" : "");
    while (big && settings.size() < 10 * 1000 * 1000)
        settings +=
            "line " + std::to_string(settings.size()) + ": \"shufle 1\": no such setting\r\n";
    dir.write_file("tunebridge.cfg", settings);
    const auto start = Clock::now();
    if (standin::load_module() == nullptr)
        return 0;
    return static_cast<int>(seconds_since(start) * 1e6);
}

// Runs this program again with arguments after the module's path, and
// gives the microseconds it hands back as its exit code, in seconds; -1
// when it cannot be started.
double child_seconds(const std::string& arguments) {
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string command =
        "\"" + std::string(program) + "\" \"" + standin::module_path() + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD microseconds = 0;
    GetExitCodeProcess(process.hProcess, &microseconds);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return microseconds / 1e6;
}

// The best start-up of start_up_rounds, in seconds, without the log and
// with it, the two taking turns.
std::array<double, 2> best_start_ups() {
    std::array<double, 2> best = {1e30, 1e30};
    for (int round = 0; round < start_up_rounds; ++round) {
        for (int log = 0; log < 2; ++log) {
            const double took =
                child_seconds(std::string(start_up_argument) + (log ? " log" : " plain"));
            if (took < 0)
                return {0, 0};
            best[log] = took < best[log] ? took : best[log];
        }
    }
    return best;
}

// The list build over a library as players keep it, Artist\Album\track,
// with subfolders 1, against the same number of files in one folder with
// subfolders 0: each build in a process of its own (the settings are read
// at start-up), the two taking turns. A process hands back its build's time,
// in microseconds, as its exit code; 0 when the list was not whole.
constexpr char walk_argument[] = "walk";
constexpr char walk_build_argument[] = "walk-build";
constexpr int walk_artists = 50;
constexpr int walk_albums = 10; // each artist's: 500 folders of tracks
constexpr int walk_tracks = file_count / (walk_artists * walk_albums);
constexpr int walk_rounds = 5;

void make_walk_folders(const standin::WorkDir& dir) {
    const std::string body = standin::mp3_frame_header + std::string(4092, '\xFF');
    for (int i = 0; i < file_count; ++i) {
        const int album = i / walk_tracks;
        char tree[80];
        std::snprintf(tree, sizeof tree, "tree\\Artist %02d\\Album %02d\\%02d Track.mp3",
                      album / walk_albums, album % walk_albums, i % walk_tracks);
        char flat[40];
        std::snprintf(flat, sizeof flat, "flat\\track%05d.mp3", i);
        const std::string bytes = i % 2 == 0 ? body + id3v1_block() : body;
        dir.write_file(tree, bytes);
        dir.write_file(flat, bytes);
    }
}

int one_walk_build(const std::string& folder, bool subfolders) {
    standin::install();
    standin::WorkDir dir;
    dir.write_file("tunebridge.cfg", "directory \"" + folder + "\"\r\nsubfolders " +
                                         (subfolders ? "1" : "0") + "\r\n");
    if (standin::load_module() == nullptr)
        return 0;
    const auto start = Clock::now();
    standin::call_site(host::list_build_call_site);
    const double took = seconds_since(start);
    if (host::at<std::uint32_t>(host::track_count) != file_count)
        return 0;
    return static_cast<int>(took * 1e6);
}

// The best list build over the tree and over the flat folder, in seconds.
std::array<double, 2> best_walk_builds(const std::string& folder) {
    std::array<double, 2> best = {1e30, 1e30};
    for (int round = 0; round < walk_rounds; ++round) {
        for (int tree = 1; tree >= 0; --tree) {
            const double took =
                child_seconds(std::string(walk_build_argument) + " \"" + folder +
                              (tree ? "\\tree" : "\\flat") + "\" " + (tree ? "1" : "0"));
            if (took < 0)
                return {0, 0};
            best[1 - tree] = took < best[1 - tree] ? took : best[1 - tree];
        }
    }
    return best;
}

int walk_bench() {
    standin::WorkDir dir;
    const auto write_start = Clock::now();
    make_walk_folders(dir);
    const double written = seconds_since(write_start);
    const std::array<double, 2> best = best_walk_builds(dir.path());
    std::printf("list build in the stand-in host, %d files, best of %d builds, each in a "
                "process of its own\n",
                file_count, walk_rounds);
    std::printf("  folders written in            %8.1f s\n", written);
    if (best[0] == 0 || best[1] == 0) {
        std::printf("  a list build did not list every file\n");
        return 1;
    }
    std::printf("  %d folders, subfolders 1     %8.2f ms\n", walk_artists * walk_albums,
                best[0] * 1e3);
    std::printf("  one folder, subfolders 0      %8.2f ms\n", best[1] * 1e3);
    std::printf("  ratio                         %8.3f (aim: 1.10 or less)\n", best[0] / best[1]);
    return 0;
}

// The frame that follows a track's end, with resume on or off: each in a
// process of its own (the settings are read at start-up), the two taking
// turns. A process hands back the median of its frames, in nanoseconds.
// Paced, the changes come a few milliseconds apart: the file writer has
// written the last point and sleeps, and the hand-over wakes it.
constexpr char resume_argument[] = "resume";
constexpr char resume_frames_argument[] = "resume-frames";
constexpr int resume_tracks = 100;
constexpr int resume_changes = 500;
constexpr int resume_paced_changes = 200;
constexpr DWORD resume_pace_ms = 3;
constexpr int resume_rounds = 5;

int track_change_frames(bool resume, bool paced) {
    standin::install();
    standin::WorkDir dir;
    for (int i = 0; i < resume_tracks; ++i)
        dir.add_track("Artist " + std::to_string(i % 10) + " - Track " + std::to_string(i) +
                      ".mp3");
    dir.write_file("tunebridge.cfg", std::string("resume ") + (resume ? "1" : "0") + "\r\n");
    if (standin::load_module() == nullptr)
        return 0;
    standin::call_site(host::list_build_call_site);
    standin::frame();
    standin::tune_in();
    standin::frame();
    std::vector<double> frames;
    for (int i = 0; i < (paced ? resume_paced_changes : resume_changes); ++i) {
        if (paced)
            Sleep(resume_pace_ms);
        standin::call_site(host::advance_site);
        standin::pass_time(33);
        const auto start = Clock::now();
        standin::call_site(host::frame_call_site);
        frames.push_back(seconds_since(start));
    }
    // The writer's last point, a moment later.
    Sleep(200);
    if (resume != (GetFileAttributesA((dir.path() + "\\tunebridge.resume").c_str()) !=
                   INVALID_FILE_ATTRIBUTES))
        return 0;
    std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
    return static_cast<int>(frames[frames.size() / 2] * 1e9);
}

int resume_bench() {
    std::printf("frame after a track change in the stand-in host, %d tracks, median of the "
                "changes, best of %d runs\n",
                resume_tracks, resume_rounds);
    for (int paced = 0; paced < 2; ++paced) {
        std::array<double, 2> best = {1e30, 1e30};
        for (int round = 0; round < resume_rounds; ++round) {
            for (int resume = 1; resume >= 0; --resume) {
                const double took = child_seconds(std::string(resume_frames_argument) +
                                                  (resume ? " 1" : " 0") + (paced ? " paced" : ""));
                if (took <= 0) {
                    std::printf("  a run of track changes failed\n");
                    return 1;
                }
                best[resume] = took < best[resume] ? took : best[resume];
            }
        }
        if (paced)
            std::printf(" %d changes %u ms apart, the writer asleep at each:\n",
                        resume_paced_changes, static_cast<unsigned>(resume_pace_ms));
        else
            std::printf(" %d changes back to back:\n", resume_changes);
        // child_seconds reads the exit code as microseconds: these are ns.
        std::printf("  resume 0                      %8.1f us\n", best[0] * 1e3);
        std::printf("  resume 1 (handed over)        %8.1f us\n", best[1] * 1e3);
        std::printf("  resume's cost on the game thread %5.1f us\n", (best[1] - best[0]) * 1e3);
    }
    return 0;
}

// A rescan (the rescan key, away from the station) against the start-up's
// own list build of the same library of tracks in Artist\Album\ folders
// with subfolders 1, the two taking turns in one process: the rescan's own work is the game's free
// routine, the names compared and the sums.
constexpr char rescan_argument[] = "rescan";
constexpr int rescan_rounds = 9;

void make_rescan_tree(const standin::WorkDir& dir, int tracks) {
    const std::string body = standin::mp3_frame_header + std::string(4092, '\xFF');
    const int per_album = tracks / (walk_artists * walk_albums);
    for (int i = 0; i < tracks; ++i) {
        const int album = i / per_album;
        char path[96];
        std::snprintf(path, sizeof path, "lib%d\\Artist %02d\\Album %02d\\%02d Track.mp3", tracks,
                      album / walk_albums, album % walk_albums, i % per_album);
        dir.write_file(path, i % 2 == 0 ? body + id3v1_block() : body);
    }
}

// The best start-up build and the best rescan, in seconds; 0 when a build
// did not list every file.
std::array<double, 2> best_rescans(const std::string& folder, int tracks) {
    standin::install();
    standin::WorkDir dir;
    dir.write_file("tunebridge.cfg",
                   "directory \"" + folder + "\"\r\nsubfolders 1\r\nkey_rescan F11\r\n");
    if (standin::load_module() == nullptr)
        return {0, 0};
    standin::call_site(host::list_build_call_site);
    standin::frame();
    std::array<double, 2> best = {1e30, 1e30};
    for (int round = 0; round < rescan_rounds; ++round) {
        standin::free_host_list();
        auto start = Clock::now();
        standin::call_site(host::list_build_call_site);
        best[0] = std::min(best[0], seconds_since(start));
        if (host::at<std::uint32_t>(host::track_count) != static_cast<std::uint32_t>(tracks))
            return {0, 0};

        // A frame long after the one before only looks at the keys.
        standin::frame();
        const int builds = standin::list_building_log().runs;
        standin::press_key(VK_F11);
        // The key's message waits in the queue until the frame dispatches it.
        for (int wait = 0; wait < 100 && GetQueueStatus(QS_KEY) == 0; ++wait)
            Sleep(1);
        start = Clock::now();
        standin::frame();
        const double took = seconds_since(start);
        if (standin::list_building_log().runs != builds + 1 ||
            host::at<std::uint32_t>(host::track_count) != static_cast<std::uint32_t>(tracks))
            return {0, 0};
        best[1] = std::min(best[1], took);
    }
    return best;
}

// The library cache over a library of Artist\Album\NN.mp3 in 500 folders,
// with the shipped settings' subfolders and id3v2: a start's whole list
// build (each start a process of its own, in one game folder, so that the
// cache the first start writes is there for the second), against a bare
// listing of the same tree with no file opened.
constexpr char cache_argument[] = "cache";
constexpr char cache_build_argument[] = "cache-build";
constexpr int cache_rounds = 3;

void make_cache_tree(const std::string& folder, int tracks) {
    const std::string body = standin::mp3_frame_header + std::string(4092, '\xFF');
    const int a_folder = tracks / (walk_artists * walk_albums);
    const std::string tags[] = {id3v1_block(), id3v2_tag(3, false)};
    CreateDirectoryA(folder.c_str(), nullptr);
    for (int i = 0; i < tracks; ++i) {
        const int album = i / a_folder;
        char path[96];
        std::snprintf(path, sizeof path, "\\Artist %02d\\Album %02d\\%03d Track.mp3",
                      album / walk_albums, album % walk_albums, i % a_folder);
        const std::string bytes = i % 2 == 0 ? body + tags[0] : tags[1] + body;
        const std::string file = folder + path;
        for (std::size_t slash = file.find('\\', folder.size() + 1); slash != std::string::npos;
             slash = file.find('\\', slash + 1))
            CreateDirectoryA(file.substr(0, slash).c_str(), nullptr);
        HANDLE out = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(out);
    }
}

// The files below folder, listed as a fast walker does: FindFirstFileExW
// with the large fetch, no short names, no file opened.
int bare_listing(const std::wstring& folder) {
    int files = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            files += bare_listing(folder + L"\\" + name);
        else
            ++files;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

// One start in the game folder: its list build's time in microseconds, 0
// when the list was not whole.
int one_cache_build(const std::string& game, int tracks) {
    standin::install();
    SetCurrentDirectoryA(game.c_str());
    if (standin::load_module() == nullptr)
        return 0;
    const auto start = Clock::now();
    standin::call_site(host::list_build_call_site);
    const double took = seconds_since(start);
    if (host::at<std::uint32_t>(host::track_count) != static_cast<std::uint32_t>(tracks))
        return 0;
    return static_cast<int>(took * 1e6);
}

void write_settings(const std::string& game, bool cache) {
    const std::string text = std::string("directory \"MP3\"\r\nsubfolders 1\r\nid3v2 1\r\n") +
                             "library_cache " + (cache ? "1" : "0") + "\r\n";
    HANDLE out = CreateFileA((game + "\\tunebridge.cfg").c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
}

double start_seconds(const std::string& game, int tracks) {
    return child_seconds(std::string(cache_build_argument) + " \"" + game + "\" " +
                         std::to_string(tracks));
}

// The cache file read whole, checked and walked record by record, as the
// first build does: the best of rounds, in seconds.
double cache_load_seconds(const std::string& path, std::uint32_t& records) {
    double best = 1e30;
    for (int round = 0; round < 10; ++round) {
        const auto start = Clock::now();
        const std::string bytes = standin::read_file(path);
        wchar_t folder[MAX_PATH];
        const DWORD length = GetFullPathNameW(L"MP3\\", MAX_PATH, folder, nullptr);
        CacheReader reader;
        records = 0;
        if (open_cache(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                       reinterpret_cast<const std::uint16_t*>(folder), length,
                       reader) != CacheVerdict::usable)
            return 0;
        CacheRecord record;
        while (next_cache_record(reader, record))
            ++records;
        const double took = seconds_since(start);
        best = took < best ? took : best;
    }
    return best;
}

// The module starts once a process: each library size is a run of its own.
int rescan_bench(int tracks) {
    standin::WorkDir dir;
    make_rescan_tree(dir, tracks);
    const std::array<double, 2> best =
        best_rescans(dir.path() + "\\lib" + std::to_string(tracks) + "\\", tracks);
    std::printf("rescan in the stand-in host against the start-up's list build, %d tracks in "
                "Artist\\Album\\ folders, subfolders 1, half with an ID3v1 tag, best of %d, "
                "taking turns\n",
                tracks, rescan_rounds);
    if (best[0] == 0) {
        std::printf("  a build did not list every file\n");
        return 1;
    }
    std::printf("  start-up's list build         %8.2f ms\n", best[0] * 1e3);
    std::printf("  rescan                        %8.2f ms\n", best[1] * 1e3);
    std::printf("  ratio                         %8.3f (aim: 0.90 to 1.10)\n", best[1] / best[0]);
    return 0;
}

int cache_bench_of(int tracks) {
    standin::WorkDir dir;
    const std::string game = dir.path();
    make_cache_tree(game + "\\MP3", tracks);
    const std::wstring tree = std::wstring(game.begin(), game.end()) + L"\\MP3";
    double bare = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        if (bare_listing(tree) != tracks)
            return 1;
        const double took = seconds_since(start);
        bare = took < bare ? took : bare;
    }
    // First starts, the cache on (none there yet) and off, taking turns;
    // then second starts, the first one's cache there.
    double first_on = 1e30, first_off = 1e30, second = 1e30;
    const std::string cache = game + "\\tunebridge.cache";
    for (int round = 0; round < cache_rounds; ++round) {
        DeleteFileA(cache.c_str());
        write_settings(game, true);
        const double on = start_seconds(game, tracks);
        write_settings(game, false);
        const double off = start_seconds(game, tracks);
        if (on <= 0 || off <= 0)
            return 1;
        first_on = on < first_on ? on : first_on;
        first_off = off < first_off ? off : first_off;
    }
    write_settings(game, true);
    DeleteFileA(cache.c_str());
    if (start_seconds(game, tracks) <= 0)
        return 1;
    for (int round = 0; round < cache_rounds; ++round) {
        const double took = start_seconds(game, tracks);
        if (took <= 0)
            return 1;
        second = took < second ? took : second;
    }
    SetCurrentDirectoryA(game.c_str());
    std::uint32_t records = 0;
    const double load = cache_load_seconds(cache, records);
    const double size = static_cast<double>(standin::read_file(cache).size());
    std::printf("  %d tracks in %d folders\n", tracks, walk_artists * walk_albums);
    std::printf("    bare listing (FindFirstFileExW)  %8.1f ms\n", bare * 1e3);
    std::printf("    second start's list build         %8.1f ms  %5.2f x the listing (aim: 1.5 or "
                "less)\n",
                second * 1e3, second / bare);
    std::printf("    first start, cache off            %8.1f ms\n", first_off * 1e3);
    std::printf("    first start, cache on             %8.1f ms  %5.3f x off (aim: 1.05 or less)\n",
                first_on * 1e3, first_on / first_off);
    std::printf("    cache load, per 10,000 tracks     %8.2f ms  (aim: 10 or less; %u records)\n",
                load * 1e3 * 10000 / tracks, static_cast<unsigned>(records));
    std::printf("    cache size                        %8.0f bytes a track, %.2f MB\n",
                size / tracks, size / 1e6);
    return 0;
}

int cache_bench() {
    std::printf("library cache in the stand-in host: whole list builds, each start a process of "
                "its own, best of %d\n",
                cache_rounds);
    for (int tracks : {10000, 50000}) {
        if (cache_bench_of(tracks) != 0) {
            std::printf("  a list build did not list every file\n");
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        standin::set_module_path(argv[1]);
    }
    const std::string mode = argc > 2 ? argv[2] : "";
    if (mode == start_up_argument)
        return one_start_up(argc > 3 && std::strcmp(argv[3], "log") == 0,
                            argc > 3 && std::strcmp(argv[3], "big") == 0);
    if (mode == walk_build_argument && argc > 4)
        return one_walk_build(argv[3], std::strcmp(argv[4], "1") == 0);
    if (mode == walk_argument)
        return walk_bench();
    if (mode == resume_frames_argument && argc > 3)
        return track_change_frames(std::strcmp(argv[3], "1") == 0,
                                   argc > 4 && std::strcmp(argv[4], "paced") == 0);
    if (mode == resume_argument)
        return resume_bench();
    if (mode == rescan_argument)
        return rescan_bench(argc > 3 ? std::atoi(argv[3]) : file_count);
    if (mode == cache_build_argument && argc > 4)
        return one_cache_build(argv[3], std::atoi(argv[4]));
    if (mode == cache_argument)
        return cache_bench();
    bare_with_id3v2 = mode == "id3v2";
    const bool with_log = mode == "log";
    standin::install();
    standin::WorkDir dir;
    make_folder(dir, bare_with_id3v2);
    dir.write_file("tunebridge.cfg", std::string("replay_gain 1\r\n") +
                                         (bare_with_id3v2 ? "id3v2 1\r\n" : "") +
                                         (with_log ? "log 1\r\n" : ""));

    const auto load_start = Clock::now();
    HMODULE module = standin::load_module();
    const double start_up = seconds_since(load_start);
    if (module == nullptr) {
        std::printf("the module did not load from %s\n", standin::module_path().c_str());
        return 1;
    }

    // The host's own list building (the folder scan), the module's catalogue
    // over the list it built, and the bare reads of the same files.
    using Pass = void (*)();
    const std::array<Pass, 3> passes = {
        // The routine appends: the game's own free routine empties the list
        // first.
        [] {
            standin::free_host_list();
            standin::call_site(host::list_building_routine);
        },
        // The host's routine returns at once, leaving its list as it was: the
        // site then runs the module's catalogue alone.
        [] {
            const std::uint8_t first = host::at<std::uint8_t>(host::list_building_routine);
            write_code_byte(host::list_building_routine, 0xC3);
            standin::call_site(host::list_build_call_site);
            write_code_byte(host::list_building_routine, first);
        },
        [] {
            for (int i = 0; i < file_count; ++i) {
                char path[40];
                std::snprintf(path, sizeof path, "MP3/track%05d.mp3", i);
                bare_read(path);
            }
        },
    };
    const std::array<double, 3> best = best_seconds(passes);
    const double scan = best[0];
    const double catalogue = best[1];
    const double bare = best[2];

    constexpr int advances = 1000;
    const auto advance_start = Clock::now();
    for (int i = 0; i < advances; ++i) {
        host::at<std::uint32_t>(host::current_track_index) = 9989;
        standin::call_site(host::advance_site);
    }
    const double advance = seconds_since(advance_start) / advances;

    constexpr int frames = 1000;
    int inactive_queries = -1;
    int active_queries = -1;
    if (count_key_queries(module)) {
        host::at<std::uint8_t>(host::player_active) = 0;
        key_queries = 0;
        for (int i = 0; i < frames; ++i) {
            standin::call_site(host::frame_call_site);
        }
        inactive_queries = key_queries;
        host::at<std::uint8_t>(host::player_active) = 1;
        key_queries = 0;
        for (int i = 0; i < frames; ++i) {
            standin::call_site(host::frame_call_site);
        }
        active_queries = key_queries;
    }

    // A frame of the game with nothing new for the module: the title shows
    // the playing track, and no key was pressed.
    constexpr int timed_frames = 100000;
    const auto time_frames = [] {
        const auto start = Clock::now();
        for (int i = 0; i < timed_frames; ++i) {
            standin::call_site(host::frame_call_site);
        }
        return seconds_since(start) / timed_frames;
    };
    host::at<std::uint8_t>(host::player_active) = 0;
    const double inactive_frame = time_frames();
    host::at<std::uint8_t>(host::player_active) = 1;
    const double active_frame = time_frames();
    keys_stubbed = true;
    const double active_frame_alone = time_frames();

    // The game's stream volume call for the playing track, through the
    // module in the import slot and straight to the call it passes on to.
    constexpr int volume_calls = 100000;
    constexpr int volume_batch = 1000;
    const auto time_volume_calls = [](auto&& call) {
        const auto start = Clock::now();
        for (int i = 0; i < volume_calls; i += volume_batch) {
            for (int k = 0; k < volume_batch; ++k)
                call();
            standin::clear_stream_volumes();
        }
        return seconds_since(start) / volume_calls;
    };
    using SetStreamVolume = void(__stdcall*)(std::uint32_t, std::int32_t);
    const auto direct = reinterpret_cast<SetStreamVolume>(standin::mss32_set_stream_volume());
    host::at<std::uint32_t>(host::current_track_index) = 9990;
    standin::service_pass();
    const double levelled_call = time_volume_calls([] { standin::service_pass(); });
    const double direct_call = time_volume_calls(
        [direct] { direct(standin::stream_handle_value, standin::volume_playing); });
    // The first call for each of the first 1000 tracks after the list build:
    // its file opened and read once, and the list walked to it.
    constexpr int new_tracks = 1000;
    double first_calls = 0;
    for (int i = 0; i < new_tracks; ++i) {
        host::at<std::uint32_t>(host::current_track_index) = static_cast<std::uint32_t>(i);
        const auto start = Clock::now();
        standin::service_pass();
        first_calls += seconds_since(start);
    }
    standin::clear_stream_volumes();

    std::printf("module in the stand-in host, %d files (%s), best of %d rounds\n", file_count,
                bare_with_id3v2
                    ? "id3v2 1: half ID3v1, a quarter 2.3, a quarter 2.4 behind a picture"
                : with_log ? "half with an ID3v1 tag; log 1"
                           : "half with an ID3v1 tag",
                rounds);
    std::printf("  start-up (LoadLibrary)        %8.3f ms\n", start_up * 1e3);
    if (mode.empty()) {
        const std::array<double, 2> starts = best_start_ups();
        std::printf(
            "  start-up, best of %d starts   %8.3f ms without the log, %.3f ms with log 1\n",
            start_up_rounds, starts[0] * 1e3, starts[1] * 1e3);
        std::printf("  the log's share of start-up   %8.3f ms (aim: under 2)\n",
                    (starts[1] - starts[0]) * 1e3);
        double big = 1e30;
        for (int round = 0; round < 3; ++round) {
            const double took = child_seconds(std::string(start_up_argument) + " big");
            big = took < big ? took : big;
        }
        std::printf("  start-up, a 10 MB tunebridge.cfg %5.1f ms, best of 3 (its first MiB read)\n",
                    big * 1e3);
    }
    std::printf("  host folder scan              %8.2f ms\n", scan * 1e3);
    std::printf("  catalogue build               %8.2f ms\n", catalogue * 1e3);
    std::printf("  bare loop                     %8.2f ms\n", bare * 1e3);
    std::printf("  ratio                         %8.3f (aim: %s or less)\n", catalogue / bare,
                bare_with_id3v2 ? "1.25" : "1.10");
    std::printf("  advance at index 9990         %8.2f us\n", advance * 1e6);
    std::printf("  key queries a frame, inactive %8.3f (must be 0)\n",
                static_cast<double>(inactive_queries) / frames);
    std::printf("  key queries a frame, active   %8.3f\n",
                static_cast<double>(active_queries) / frames);
    std::printf("  frame, inactive               %8.0f ns\n", inactive_frame * 1e9);
    std::printf("  frame, active, nothing new    %8.0f ns (the key and window queries included)\n",
                active_frame * 1e9);
    std::printf("  the same, queries stubbed     %8.0f ns (%.0f ns above an inactive frame)\n",
                active_frame_alone * 1e9, (active_frame_alone - inactive_frame) * 1e9);
    std::printf("  volume call, levelled         %8.1f ns (%.1f ns without the module: %.1f ns "
                "more)\n",
                levelled_call * 1e9, direct_call * 1e9, (levelled_call - direct_call) * 1e9);
    std::printf("  first volume call of a track  %8.2f us (its file read; mean of the first %d)\n",
                first_calls / new_tracks * 1e6, new_tracks);
    return 0;
}
