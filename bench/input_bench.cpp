// The cost of an active frame with keys and a pad: four keys, two of them on
// one key code, and a pad chord, with a controller connected and with none.
// Run with the stand-in XInput DLL (WINEDLLOVERRIDES=xinput1_4=n).
#include <windows.h>

#include <chrono>
#include <cstdio>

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

struct Figures {
    double ns;
    double keys, windows, pad; // calls a frame
};

Figures time_frames(int frames) {
    key_queries = 0;
    window_queries = 0;
    const long pad_before = standin::pad_queries();
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i)
        standin::call_site(host::frame_call_site);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {seconds / frames * 1e9, static_cast<double>(key_queries) / frames,
            static_cast<double>(window_queries) / frames,
            static_cast<double>(standin::pad_queries() - pad_before) / frames};
}

void print(const char* what, const Figures& f) {
    std::printf("  %-30s %7.0f ns  (%.2f key, %.2f window, %.4f XInput calls a frame)\n", what, f.ns,
                f.keys, f.windows, f.pad);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        standin::set_module_path(argv[1]);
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
    standin::call_site(host::list_build_call_site);
    host::at<std::uint8_t>(host::player_active) = 1;

    constexpr int frames = 100000;
    standin::connect_pad(0);
    time_frames(10);
    const Figures connected = time_frames(frames);
    standin::connect_pad(0, false);
    time_frames(10);
    const Figures none = time_frames(frames);
    host::at<std::uint8_t>(host::player_active) = 0;
    const Figures inactive = time_frames(frames);

    // Under Wine each of these asks the wine server; on Windows they are far
    // cheaper, so the frame's figures above are Wine's.
    const auto start = Clock::now();
    for (int i = 0; i < frames / 10; ++i)
        GetForegroundWindow();
    const double foreground_ns =
        std::chrono::duration<double>(Clock::now() - start).count() / (frames / 10) * 1e9;

    std::printf("an active frame with four keys (F5 twice) and a pad chord, %d frames\n", frames);
    print("controller connected", connected);
    print("no controller", none);
    print("player inactive", inactive);
    std::printf("  %-30s %7.0f ns  (of the frames above)\n", "one GetForegroundWindow", foreground_ns);
    return 0;
}
