// The game's thread's cost of a frame with a track change, with the files
// for a stream overlay on (the now-playing file, the JSON and the cover, all
// written by the module's own thread) and with them off, at the game's pace;
// and the hand-off's wake on its own: SetEvent against WakeByAddressSingle,
// a thread asleep on each.
//
//     stream_bench <module>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "standin/standin.h"
#include "tests/support/id3v2_file.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace v2 = id3v2_file;

double ns_between(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::nano>(end - start).count();
}

// Sleeps in 1 ms steps while more than 2 ms remain, then polls the clock without sleeping, since
// Sleep(1) can overrun and would make the frame late. Messages are dispatched on each pass.
void run_game_loop_until(Clock::time_point due) {
    while (Clock::now() < due) {
        standin::dispatch_messages();
        if (due - Clock::now() > std::chrono::milliseconds(2))
            Sleep(1);
    }
    // Runs even when due has already passed on entry, so a late frame still gets its messages
    // dispatched, outside the timed step.
    standin::dispatch_messages();
}

// All three are in nanoseconds; print divides by 1000 to show microseconds.
struct Figures {
    double mean_ns, median_ns, most_ns;
};

// Runs step once per frame at about 60 frames a second and times the step alone, not the wait
// before it. frames must be at least 1: with none, the mean divides by zero and the median reads
// from an empty vector. 300 frames take about 5 seconds.
template <typename Step>
Figures paced(int frames, Step step) {
    std::vector<double> times;
    const auto frame_time = std::chrono::microseconds(16667);
    auto due = Clock::now() + frame_time;
    for (int i = 0; i < frames; ++i) {
        run_game_loop_until(due);
        // Counted from the previous due time and not from now, so one slow step does not push back
        // the frames after it.
        due += frame_time;
        const auto start = Clock::now();
        step();
        // The clock is read before push_back runs, so the vector's growth is not in the figure.
        times.push_back(ns_between(start, Clock::now()));
    }
    double total = 0;
    double most = 0;
    for (double t : times) {
        total += t;
        most = t > most ? t : most;
    }
    std::sort(times.begin(), times.end());
    // With 300 times sorted, the median is index 150, the upper of the two middle ones.
    return {total / frames, times[times.size() / 2], most};
}

void print(const char* what, const Figures& f) {
    std::printf("  %-44s mean %8.1f us, median %8.1f us, slowest %8.1f us\n", what,
                f.mean_ns / 1000, f.median_ns / 1000, f.most_ns / 1000);
}

// --- The wake on its own ------------------------------------------------------

using WaitOnAddressCall = BOOL(WINAPI*)(volatile void*, void*, SIZE_T, DWORD);
using WakeByAddressCall = void(WINAPI*)(void*);
WaitOnAddressCall wait_on_address = nullptr;
WakeByAddressCall wake_by_address = nullptr;

volatile LONG signal_count = 0;
volatile LONG waits = 0;
volatile LONG stop = 0;
HANDLE event = nullptr;

DWORD WINAPI address_sleeper(void*) {
    while (stop == 0) {
        // The copy is taken before the wait: if signal_count is raised in between, it no longer
        // equals seen and WaitOnAddress returns at once instead of sleeping through that wake.
        LONG seen = signal_count;
        InterlockedExchange(&waits, 1);
        wait_on_address(&signal_count, &seen, sizeof seen, INFINITE);
        InterlockedExchange(&waits, 0);
    }
    return 0;
}

DWORD WINAPI event_sleeper(void*) {
    while (stop == 0) {
        InterlockedExchange(&waits, 1);
        WaitForSingleObject(event, INFINITE);
        InterlockedExchange(&waits, 0);
    }
    return 0;
}

// Each figure is what the waking thread pays for its call, not how long the sleeper takes to run.
void time_wakes() {
    const HMODULE base = GetModuleHandleW(L"kernelbase.dll");
    wait_on_address = reinterpret_cast<WaitOnAddressCall>(
        reinterpret_cast<void*>(GetProcAddress(base, "WaitOnAddress")));
    wake_by_address = reinterpret_cast<WakeByAddressCall>(
        reinterpret_cast<void*>(GetProcAddress(base, "WakeByAddressSingle")));
    std::printf("the wake of a thread asleep, at the game's pace (300 wakes):\n");
    // Auto-reset and unsignalled: each SetEvent lets one wait through, and one that comes while
    // the sleeper is not waiting is kept for its next wait. A manual-reset event would stay set
    // and keep the sleeper spinning.
    event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stop = 0;
    HANDLE thread = CreateThread(nullptr, 0, event_sleeper, nullptr, 0, nullptr);
    // The count is raised here too, though event_sleeper does not read it, so that both timed
    // steps hold the same increment and differ only in the wake.
    print("SetEvent", paced(300, [] {
              InterlockedIncrement(&signal_count);
              SetEvent(event);
          }));
    // Set before the event: a sleeper woken first could still read 0, wait again without end, and
    // hang the join below.
    stop = 1;
    SetEvent(event);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (wait_on_address == nullptr || wake_by_address == nullptr) {
        std::printf("  WakeByAddressSingle: not found\n");
        return;
    }
    // Still 1 from the first half; left so, address_sleeper would return at once and no thread
    // would be asleep to wake.
    stop = 0;
    thread = CreateThread(nullptr, 0, address_sleeper, nullptr, 0, nullptr);
    print("WakeByAddressSingle", paced(300, [] {
              InterlockedIncrement(&signal_count);
              wake_by_address(const_cast<LONG*>(&signal_count));
          }));
    stop = 1;
    InterlockedIncrement(&signal_count);
    wake_by_address(const_cast<LONG*>(&signal_count));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

} // namespace

int main(int argc, char** argv) {
    const bool files = argc > 2 && std::string(argv[2]) == "files";
    if (argc > 1)
        standin::set_module_path(argv[1]);
    if (argc > 2 && std::string(argv[2]) == "wake") {
        time_wakes();
        return 0;
    }
    standin::install();
    standin::WorkDir dir;
    for (int i = 0; i < 8; ++i) {
        std::string frames = v2::frame(3, "TIT2", v2::utf8_text("Title " + std::to_string(i))) +
                             v2::frame(3, "TPE1", v2::utf8_text("Artist")) +
                             v2::frame(3, "TALB", v2::utf8_text("Album")) + v2::picture(3, 60000);
        std::string bytes = v2::tag(3, frames) + "\xFF\xFB\x90\x64";
        bytes.resize(bytes.size() + 4000, '\x55');
        dir.write_file("MP3\\track" + std::to_string(i) + ".mp3", bytes);
    }
    dir.write_file("overlay\\overlay.html", "");
    // id3v2 1 is written in both modes, so a run with files and one without differ only in the
    // three output settings.
    dir.write_file("tunebridge.cfg",
                   std::string("id3v2 1\r\n") +
                       (files ? "now_playing \"np.txt\"\r\n"
                                "now_playing_json \"overlay\\nowplaying.json\"\r\n"
                                "cover_art \"overlay\\cover.jpg\"\r\n"
                              : ""));
    HMODULE module = standin::load_module();
    if (module == nullptr) {
        std::printf("the module did not load from %s\n", standin::module_path().c_str());
        return 1;
    }
    standin::call_site(host::list_build_call_site);
    standin::set_virtual_position(1000);
    standin::tune_in();
    // These 70 frames run back to back and untimed, which keeps the first frames after tuning in
    // out of the figures.
    for (int i = 0; i < 70; ++i)
        standin::call_site(host::frame_call_site);
    std::printf("a frame with a track change (the advance and the frame), id3v2 1, %s:\n",
                files ? "now_playing, now_playing_json and cover_art on" : "no files");
    print(files ? "the three files on" : "no files", paced(300, [] {
              standin::call_site(host::advance_site);
              standin::call_site(host::frame_call_site);
          }));
    // Measured in the same process and with the same settings, so the gap between the two lines is
    // what a track change adds to a frame.
    print("a frame without a change",
          paced(300, [] { standin::call_site(host::frame_call_site); }));
    return 0;
}
