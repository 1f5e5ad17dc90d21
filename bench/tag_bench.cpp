// The tag reader against the least a tag reader must do: over a folder of
// 10,000 small files, half of them tagged, the time of reading every tag the
// way the catalogue does, and of a bare open, seek, read and close of each.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/tag.h"
#include "settings/settings.h"

namespace {

constexpr int file_count = 10000;
constexpr int rounds = 5;

std::vector<std::string> make_folder(const std::string& folder) {
    mkdir(folder.c_str(), 0755);
    std::vector<std::string> names;
    std::vector<unsigned char> body(4096, 0xFF);
    for (int i = 0; i < file_count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "track%05d.mp3", i);
        std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        std::fwrite(body.data(), 1, body.size(), file);
        if (i % 2 == 0) {
            unsigned char tag[128] = {'T', 'A', 'G'};
            std::snprintf(reinterpret_cast<char*>(tag + 3), 30, "Title %d", i);
            std::snprintf(reinterpret_cast<char*>(tag + 33), 30, "Artist %d", i);
            std::fwrite(tag, 1, sizeof tag, file);
        }
        std::fclose(file);
        names.push_back(name);
    }
    return names;
}

template <typename Pass>
double best_seconds(Pass pass) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = took.count() < best ? took.count() : best;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp/tunebridge-tag-bench";
    const std::vector<std::string> names = make_folder(folder);
    Settings s = default_settings;
    std::snprintf(s.directory, sizeof s.directory, "%s/", folder.c_str());
    s.directory_set = true;

    int tagged = 0;
    const double reader = best_seconds([&] {
        tagged = 0;
        for (const std::string& name : names) {
            char path[track_path_room];
            std::uint8_t tag[tag_size];
            tagged += compose_track_path(path, s, name.c_str()) && read_tag(path, tag);
        }
    });
    long checksum = 0;
    const double bare = best_seconds([&] {
        for (const std::string& name : names) {
            std::FILE* file = std::fopen((s.directory + name).c_str(), "rb");
            unsigned char block[128];
            std::fseek(file, -128, SEEK_END);
            checksum += static_cast<long>(std::fread(block, 1, sizeof block, file));
            std::fclose(file);
        }
    });

    std::printf("native tag reader, %d files (%d tagged), best of %d rounds\n", file_count, tagged,
                rounds);
    std::printf("  catalogue reads  %8.2f ms\n", reader * 1e3);
    std::printf("  bare loop        %8.2f ms\n", bare * 1e3);
    std::printf("  ratio            %8.3f (aim: 1.10 or less)\n", reader / bare);
    return checksum > 0 ? 0 : 1;
}
