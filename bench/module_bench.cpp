// The whole module inside the stand-in host: the catalogue build over 10,000
// files against a bare read of each file's last 128 bytes, one advance deep
// in a long list, the key queries of a frame, and the start-up itself.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "module/host.h"
#include "standin/standin.h"

namespace {

constexpr int file_count = 10000;
constexpr int rounds = 5;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename Pass>
double best_seconds(Pass pass) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        pass();
        const double took = seconds_since(start);
        best = took < best ? took : best;
    }
    return best;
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
    auto* base = reinterpret_cast<std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), "user32.dll") != 0) {
            continue;
        }
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) {
                continue;
            }
            const auto* name =
                reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(name->Name), "GetAsyncKeyState") == 0) {
                DWORD previous;
                VirtualProtect(&slots->u1.Function, 4, PAGE_READWRITE, &previous);
                slots->u1.Function = reinterpret_cast<DWORD>(&counting_key_state);
                VirtualProtect(&slots->u1.Function, 4, previous, &previous);
                return true;
            }
        }
    }
    return false;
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

    // The host's own list building (the folder scan), and the same with the
    // module's catalogue behind it.
    const double scan = best_seconds([] { standin::call_site(host::list_building_routine); });
    const double scan_and_catalogue =
        best_seconds([] { standin::call_site(host::list_build_call_site); });
    const double catalogue = scan_and_catalogue - scan;
    const double bare = best_seconds([] {
        for (int i = 0; i < file_count; ++i) {
            char path[40];
            std::snprintf(path, sizeof path, "MP3/track%05d.mp3", i);
            std::FILE* file = std::fopen(path, "rb");
            unsigned char block[128];
            std::fseek(file, -128, SEEK_END);
            std::fread(block, 1, sizeof block, file);
            std::fclose(file);
        }
    });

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
