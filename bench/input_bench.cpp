// The cost of a frame for the keys and the pad: four keys (F5 twice) and a
// pad chord bound, at the game's pace (frames 16.7 ms apart, the game's
// message loop running between them) and back to back.
//
//     input_bench <module> [queries] [trace]
//
// With queries the host's window handle is taken away before the first
// frame, so that the keys are queried, as where the game's window cannot be
// had. With trace every timed frame is marked for the wine server's trace
// (WINEDEBUG=+server), which tools/server_requests.py counts; the frames are
// fewer and not timed. Run with the stand-in XInput DLL
// (WINEDLLOVERRIDES=xinput1_4=n).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/host.h"
#include "standin/standin.h"

namespace {

using Clock = std::chrono::steady_clock;

long key_queries = 0;
long window_queries = 0;

SHORT WINAPI counting_key_state(int key) {
    ++key_queries;
    return GetAsyncKeyState(key);
}
HWND WINAPI counting_foreground_window() {
    ++window_queries;
    return GetForegroundWindow();
}
DWORD WINAPI counting_window_process(HWND window, LPDWORD process) {
    ++window_queries;
    return GetWindowThreadProcessId(window, process);
}
DWORD WINAPI counting_process_id() {
    ++window_queries;
    return GetCurrentProcessId();
}

bool tracing = false;

// A request the trace shows by its text; nothing without trace.
void mark(const std::string& what) {
    if (tracing)
        GlobalFindAtomA(("tunebridge " + what).c_str());
}

struct Figures {
    double mean_ns, most_ns;
    double keys, windows, pad; // calls a frame
};

double ns_between(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::nano>(end - start).count();
}

// The game's main loop until the frame is due: its messages dispatched, the
// rest of the time given up as a frame waits for the display.
void run_game_loop_until(Clock::time_point due) {
    while (Clock::now() < due) {
        standin::dispatch_messages();
        if (due - Clock::now() > std::chrono::milliseconds(2))
            Sleep(1);
    }
    standin::dispatch_messages();
}

// Paced, each frame is timed on its own (and the slowest kept); back to back
// the whole run is, so that the clock's own cost stays out of the mean.
Figures time_frames(int frames, bool paced) {
    key_queries = 0;
    window_queries = 0;
    const long pad_before = standin::pad_queries();
    double total_ns = 0;
    double most_ns = 0;
    const auto frame_time = std::chrono::microseconds(16667);
    auto due = Clock::now() + frame_time;
    const auto run_start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        if (!paced) {
            standin::call_site(host::frame_call_site);
            continue;
        }
        run_game_loop_until(due);
        due += frame_time;
        mark("frame");
        const auto start = Clock::now();
        standin::call_site(host::frame_call_site);
        const double ns = ns_between(start, Clock::now());
        mark("frame end");
        total_ns += ns;
        most_ns = ns > most_ns ? ns : most_ns;
    }
    if (!paced)
        total_ns = ns_between(run_start, Clock::now());
    return {total_ns / frames, most_ns, static_cast<double>(key_queries) / frames,
            static_cast<double>(window_queries) / frames,
            static_cast<double>(standin::pad_queries() - pad_before) / frames};
}

void print(const char* what, const Figures& f) {
    char most[32] = "";
    if (f.most_ns > 0)
        std::snprintf(most, sizeof most, ", %7.0f at most", f.most_ns);
    std::printf("  %-26s %7.0f ns mean%-16s (%.2f key, %.2f window, %.2f XInput calls a frame)\n",
                what, f.mean_ns, most, f.keys, f.windows, f.pad);
}

enum class Row { nothing_down, key_down, other_program, pad, inactive };
constexpr Row rows[] = {Row::inactive, Row::nothing_down, Row::key_down, Row::other_program,
                        Row::pad};
const char* row_name(Row row) {
    switch (row) {
    case Row::inactive:
        return "inactive";
    case Row::nothing_down:
        return "active, nothing down";
    case Row::key_down:
        return "active, a key down";
    case Row::other_program:
        return "another program in front";
    case Row::pad:
        break;
    }
    return "a pad bound and connected";
}

// A controller plugged in is found at the module's next scan of the slots,
// at most two seconds away; from then on a frame asks for its state.
void wait_until_the_pad_is_found() {
    const DWORD start = GetTickCount();
    long before;
    do {
        Sleep(17);
        before = standin::pad_queries();
        standin::call_site(host::frame_call_site);
    } while (standin::pad_queries() - before != 1 && GetTickCount() - start < 3000);
}

// One row's frames in the state it names: the player on the MP3 station but
// for the inactive row; the key held is W, as a player drives.
Figures time_row(Row row, int frames, bool paced) {
    host::at<std::uint8_t>(host::player_active) = row == Row::inactive ? 0 : 1;
    if (row == Row::key_down)
        standin::send_key('W', true);
    if (row == Row::pad) {
        standin::connect_pad(0);
        wait_until_the_pad_is_found();
    }
    Figures figures;
    {
        std::unique_ptr<standin::OtherProgramInFront> other;
        if (row == Row::other_program)
            other = std::make_unique<standin::OtherProgramInFront>();
        // What comes first after a change only looks.
        time_frames(5, paced);
        mark(std::string("row ") + row_name(row));
        figures = time_frames(frames, paced);
        mark("row end");
    }
    if (row == Row::key_down)
        standin::send_key('W', false);
    if (row == Row::pad)
        standin::connect_pad(0, false);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    bool queried = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "queries") == 0)
            queried = true;
        else if (std::strcmp(argv[i], "trace") == 0)
            tracing = true;
        else
            standin::set_module_path(argv[i]);
    }
    standin::install();
    standin::WorkDir dir;
    for (int i = 0; i < 8; ++i)
        dir.add_track("track" + std::to_string(i) + ".mp3");
    dir.write_file("tunebridge.cfg", "key_next F5\r\nkey_previous Ctrl+F5\r\nkey_shuffle F3\r\n"
                                     "key_title F6\r\npad_next Back+DPadRight\r\n");
    HMODULE module = standin::load_module();
    if (module == nullptr) {
        std::printf("the module did not load from %s\n", standin::module_path().c_str());
        return 1;
    }
    standin::redirect_import(module, "USER32.dll", "GetAsyncKeyState",
                             reinterpret_cast<void*>(&counting_key_state));
    standin::redirect_import(module, "USER32.dll", "GetForegroundWindow",
                             reinterpret_cast<void*>(&counting_foreground_window));
    standin::redirect_import(module, "USER32.dll", "GetWindowThreadProcessId",
                             reinterpret_cast<void*>(&counting_window_process));
    standin::redirect_import(module, "KERNEL32.dll", "GetCurrentProcessId",
                             reinterpret_cast<void*>(&counting_process_id));
    if (queried)
        host::at<HWND>(host::game_window) = nullptr;
    standin::call_site(host::list_build_call_site);

    std::printf("a frame with four keys (F5 twice) and a pad chord bound, the keys %s\n",
                queried ? "queried (the game's window taken away)" : "from the game's window");
    // The first frame takes the window over; the trace shows what it asks.
    mark("row the first frame");
    mark("frame");
    standin::call_site(host::frame_call_site);
    mark("frame end");
    mark("row end");
    const int paced_frames = tracing ? 20 : 150;
    std::printf("at the game's pace: %d frames 16.7 ms apart, its message loop between them\n",
                paced_frames);
    for (Row row : rows)
        print(row_name(row), time_row(row, paced_frames, true));
    if (tracing)
        return 0;

    const int frames = queried ? 10000 : 100000;
    std::printf("back to back: %d frames\n", frames);
    for (Row row : {Row::inactive, Row::nothing_down, Row::pad})
        print(row_name(row), time_row(row, frames, false));
    return 0;
}
