// What a player sees: the module inside the stand-in for gta3.exe 1.0, over
// a small MP3 folder made here, through a few minutes of play.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "module/host.h"
#include "standin/standin.h"

namespace {

struct SampleTrack {
    const char* file_name;
    const char* artist; // null: the file has no tag
    const char* title;
};

// Tag texts are in code page 1252, as a tagging program on a Western
// Windows writes them.
const SampleTrack sample[] = {
    {"01 harbour.mp3", "Lena Marsh", "Harbour Lights"},
    {"02 demo take.mp3", nullptr, nullptr},
    {"03 cafe.mp3", "Zo\xEB Adler", "Caf\xE9 Noir"},
    {"04 the long road.mp3", "The Overpass", "Long Road Home"},
    {"05 night drive.mp3", nullptr, nullptr},
};

std::string track_bytes(const SampleTrack& track) {
    std::string bytes(2048, '\xFF');
    if (track.artist != nullptr) {
        std::string tag(128, '\0');
        tag.replace(0, 3, "TAG");
        tag.replace(3, std::string(track.title).size(), track.title);
        tag.replace(33, std::string(track.artist).size(), track.artist);
        bytes += tag;
    }
    return bytes;
}

std::string shown_title() {
    const auto* units = reinterpret_cast<const wchar_t*>(host::title_buffer);
    char text[host::title_buffer_size * 2];
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, units, -1, text, sizeof text, nullptr, nullptr);
    return length > 0 ? text : "";
}

std::uint32_t current_index() {
    return host::at<std::uint32_t>(host::current_track_index);
}

void say(const char* event, const std::string& what) {
    std::printf("  %-36s %s\n", event, what.c_str());
}

void show(const char* event) {
    char line[32];
    std::snprintf(line, sizeof line, "track %u  ", current_index() + 1);
    say(event, line + ("\"" + shown_title() + "\""));
}

// The host at the end of a track: it reaches its advance site.
void track_ends(const char* event) {
    standin::call_site(host::advance_site);
    show(event);
}

// One frame of the game; true when the module moved the stream to its end.
bool frame_skips() {
    const std::size_t moves = standin::stream_positions().size();
    standin::call_site(host::frame_call_site);
    return standin::stream_positions().size() > moves;
}

bool press_before_frame(WORD key) {
    standin::press_key(key);
    return frame_skips();
}

// After a skip the stream plays its last moments and the track ends.
void end_if_skipped(bool skipped, const char* event) {
    if (skipped) {
        track_ends(event);
    } else {
        say(event, "no skip");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        standin::set_module_path(argv[1]);
    }
    standin::install();
    standin::use_own_desktop();
    standin::WorkDir game_folder;
    for (const SampleTrack& track : sample) {
        game_folder.write_file(std::string("MP3\\") + track.file_name, track_bytes(track));
    }

    std::printf("TuneBridge in a stand-in for gta3.exe 1.0, code page %u\n\n", GetACP());
    std::printf("The MP3 folder:\n");
    for (const SampleTrack& track : sample) {
        std::printf("  %-22s %s\n", track.file_name,
                    track.artist != nullptr ? "ID3v1 tag" : "no tag");
    }
    std::printf("\nWhat the player sees (a key skips by moving the stream to 100 ms before\n"
                "its end, and the track ends there):\n");

    if (standin::load_module() == nullptr) {
        std::printf("the module did not load from %s\n", standin::module_path().c_str());
        return 1;
    }
    say("The game starts", "\"" + shown_title() + "\"");
    standin::call_site(host::list_build_call_site);
    host::at<std::uint8_t>(host::player_active) = 1;
    char found[64];
    std::snprintf(found, sizeof found, "%u tracks in the list",
                  host::at<std::uint32_t>(host::track_count));
    say("The game builds its MP3 list", found);

    show("The radio tunes to MP3");
    track_ends("The track ends");
    end_if_skipped(press_before_frame(VK_F5), "F5: next track");
    end_if_skipped(press_before_frame(VK_F4), "F4: previous track");
    end_if_skipped(press_before_frame(VK_F4), "F4 again");
    end_if_skipped(press_before_frame(VK_F4), "F4 on the first track");
    track_ends("The track ends, the list wraps");
    press_before_frame(VK_F3);
    say("F3", "shuffle on");
    track_ends("The track ends");
    end_if_skipped(press_before_frame(VK_F5), "F5: next, at random");
    end_if_skipped(press_before_frame(VK_F4), "F4: at random, the step back waits");
    press_before_frame(VK_F3);
    say("F3", "shuffle off");
    track_ends("The track ends: the step back");
    track_ends("The track ends");
    host::at<std::uint8_t>(host::player_active) = 0;
    press_before_frame(VK_F5);
    say("F5 while the radio is off", "nothing yet");
    host::at<std::uint8_t>(host::player_active) = 1;
    end_if_skipped(frame_skips(), "The radio is back: the F5 acts");
    return 0;
}
