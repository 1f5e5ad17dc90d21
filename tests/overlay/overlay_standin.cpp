// The game for the overlay page's test: the stand-in host over a game folder
// the test made, playing what the test asks for on its standard input, one
// command a line, each answered "done" once the module's files are written:
//
//     play N   the track at index N starts (through the advance site)
//     away     the player leaves the station
//     quit
//
//     overlay_standin <module> <game folder>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"
#include "standin/standin.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: overlay_standin <module> <game folder>\n");
        return 2;
    }
    standin::set_module_path(argv[1]);
    standin::install();
    if (!SetCurrentDirectoryA(argv[2]) || standin::load_module() == nullptr) {
        std::fprintf(stderr, "the module did not load in %s\n", argv[2]);
        return 1;
    }
    standin::call_site(host::list_build_call_site);
    standin::set_virtual_position(standin::host_records().at(0)->length_ms / 2);
    standin::tune_in();
    // The banner's showing, then the first track's title.
    for (int frame = 0; frame < 62; ++frame)
        standin::frame();
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        unsigned index = 0;
        if (std::sscanf(line, "play %u", &index) == 1) {
            standin::set_stream_played(30000);
            const std::uint32_t count = host::at<std::uint32_t>(host::track_count);
            host::at<std::uint32_t>(host::current_track_index) = (index + count - 1) % count;
            standin::call_site(host::advance_site);
            standin::frame();
        } else if (std::strncmp(line, "away", 4) == 0) {
            standin::tune_away();
            standin::frame();
        } else if (std::strncmp(line, "quit", 4) == 0) {
            break;
        }
        // The module's own thread writes a moment later.
        Sleep(500);
        std::printf("done\n");
        std::fflush(stdout);
    }
    return 0;
}
