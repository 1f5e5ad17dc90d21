// The whole module inside the stand-in host: the catalogue build over 10,000
// files against a bare read of each file's last 128 bytes, one advance deep
// in a long list, the key queries of a frame, and the start-up itself.
#include <windows.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "module/host.h"
#include "standin/standin.h"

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

void make_folder(const standin::WorkDir& dir) {
    std::string body(4096, '\xFF');
    for (int i = 0; i < file_count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "MP3\\track%05d.mp3", i);
        std::string bytes = body;
        if (i % 2 == 0) {
            std::string tag(128, '\0');
            tag.replace(0, 3, "TAG");
            tag.replace(3, 5, "Title");
            tag.replace(33, 6, "Artist");
            bytes += tag;
        }
        dir.write_file(name, bytes);
    }
}

// Counts the module's calls of GetAsyncKeyState by redirecting its import.
int key_queries = 0;
SHORT WINAPI counting_key_state(int key) {
    ++key_queries;
    return GetAsyncKeyState(key);
}

bool count_key_queries(HMODULE module) {
    return standin::redirect_import(module, "user32.dll", "GetAsyncKeyState",
                                    reinterpret_cast<void*>(&counting_key_state)) != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        standin::set_module_path(argv[1]);
    }
    standin::install();
    standin::WorkDir dir;
    make_folder(dir);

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
        [] { standin::call_site(host::list_building_routine); },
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
                std::FILE* file = std::fopen(path, "rb");
                unsigned char block[128];
                std::fseek(file, -128, SEEK_END);
                std::fread(block, 1, sizeof block, file);
                std::fclose(file);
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

    std::printf("module in the stand-in host, %d files (half tagged), best of %d rounds\n",
                file_count, rounds);
    std::printf("  start-up (LoadLibrary)        %8.3f ms\n", start_up * 1e3);
    std::printf("  host folder scan              %8.2f ms\n", scan * 1e3);
    std::printf("  catalogue build               %8.2f ms\n", catalogue * 1e3);
    std::printf("  bare loop                     %8.2f ms\n", bare * 1e3);
    std::printf("  ratio                         %8.3f (aim: 1.10 or less)\n", catalogue / bare);
    std::printf("  advance at index 9990         %8.2f us\n", advance * 1e6);
    std::printf("  key queries a frame, inactive %8.3f (must be 0)\n",
                static_cast<double>(inactive_queries) / frames);
    std::printf("  key queries a frame, active   %8.3f\n",
                static_cast<double>(active_queries) / frames);
    return 0;
}
