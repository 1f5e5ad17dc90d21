// The tag readers against the least a tag reader must do. Over a folder of
// 10,000 small files, half of them tagged, the time of reading every ID3v1
// tag the way the catalogue does, and of a bare open, seek, read and close of
// each. Over a second folder of 10,000 files, half with an ID3v1 tag only, a
// quarter with a 2.3 tag and a quarter with a 2.4 tag behind a 100 KB
// picture, the catalogue's reading of both tags with ID3v2 on, against
// TagLib reading the same title and artist, and a bare open, read of the
// first 4 KiB and of the last 128 bytes, and close (both unbuffered). Last,
// the cost of one title made by a format, and of fitting it to the game's
// font; and a settings file of 10 MB read as the module reads it (its first
// MiB), against the whole of it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include "catalogue/tag.h"
#include "playback/game_font.h"
#include "playback/title_format.h"
#include "settings/settings.h"
#include "tests/support/id3v2_file.h"
#include "tests/support/latin1.h"

namespace {

constexpr int file_count = 10000;
constexpr int rounds = 5;

// An ID3v1 block naming track i.
void write_id3v1(std::FILE* file, int i) {
    unsigned char tag[128] = {'T', 'A', 'G'};
    std::snprintf(reinterpret_cast<char*>(tag + 3), 30, "Title %d", i);
    std::snprintf(reinterpret_cast<char*>(tag + 33), 30, "Artist %d", i);
    std::fwrite(tag, 1, sizeof tag, file);
}

std::vector<std::string> make_folder(const std::string& folder) {
    mkdir(folder.c_str(), 0755);
    std::vector<std::string> names;
    std::vector<unsigned char> body(4096, 0xFF);
    for (int i = 0; i < file_count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "track%05d.mp3", i);
        std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        std::fwrite(body.data(), 1, body.size(), file);
        if (i % 2 == 0)
            write_id3v1(file, i);
        std::fclose(file);
        names.push_back(name);
    }
    return names;
}

// A tag as encoders and tag editors write it: a few frames around the ones
// that count, and in 2.4 a picture first.
std::string id3v2_tag(int version, int i) {
    namespace v2 = id3v2_file;
    std::string frames = version == 4 ? v2::picture(4, 100 * 1024) : "";
    frames += v2::frame(version, "TSSE", v2::ansi_text("an encoder"));
    frames += v2::frame(version, "TIT2", v2::ansi_text("Title " + std::to_string(i)));
    frames += v2::frame(version, "TPE1", v2::ansi_text("Artist " + std::to_string(i)));
    frames += v2::frame(version, "TALB", v2::ansi_text("An album"));
    frames += v2::frame(version, version == 4 ? "TDRC" : "TYER", v2::ansi_text("1998"));
    frames += v2::frame(version, "TRCK", v2::ansi_text(std::to_string(i % 20 + 1) + "/20"));
    return v2::tag(version, frames, 1024);
}

std::vector<std::string> make_id3v2_folder(const std::string& folder) {
    mkdir(folder.c_str(), 0755);
    std::vector<std::string> paths;
    const std::string audio(4096, '\xFF');
    for (int i = 0; i < file_count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/track%05d.mp3", i);
        const std::string path = folder + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (i % 2 == 1) {
            const std::string tag = id3v2_tag(i % 4 == 1 ? 3 : 4, i);
            std::fwrite(tag.data(), 1, tag.size(), file);
        }
        std::fwrite(audio.data(), 1, audio.size(), file);
        if (i % 2 == 0)
            write_id3v1(file, i);
        std::fclose(file);
        paths.push_back(path);
    }
    return paths;
}

// A track the way the catalogue reads it with ID3v2 on. True when it has a
// title.
bool read_track(const std::string& path) {
    TagRecord record{};
    read_track_tags(path.c_str(), true, latin1_to_utf16, record);
    return record.text.title_length > 0;
}

bool taglib_read_track(const std::string& path) {
    TagLib::MPEG::File file(path.c_str(), false);
    const TagLib::Tag* tag = file.tag();
    return tag != nullptr && !tag->title().isEmpty() && !tag->artist().isEmpty();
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

constexpr char bench_format[] = "[%artist% - ]%title%[ (%album%[, %year%])][ #%track%] %length%";
constexpr int format_titles = 200000;

std::vector<std::uint16_t> units_of(const std::string& ascii) {
    return std::vector<std::uint16_t>(ascii.begin(), ascii.end());
}

// Nanoseconds a title, with or without the fit to the game's font; sum
// gathers the lengths, so that the titles are made at all.
double format_nanoseconds(bool fit, long& sum) {
    const std::vector<std::uint16_t> format = units_of(bench_format);
    const std::vector<std::uint16_t> artist = units_of("Lena Marsh");
    const std::vector<std::uint16_t> title =
        units_of("Harbour Lights, the long version that goes on past what the screen shows");
    const std::vector<std::uint16_t> album = units_of("Tides");
    const std::vector<std::uint16_t> year = units_of("1998");
    const std::vector<std::uint16_t> file = units_of("03 harbour lights");
    const TitleFields fields{{artist.data(), artist.size()},
                             {title.data(), title.size()},
                             {album.data(), album.size()},
                             {year.data(), year.size()},
                             {file.data(), file.size()},
                             3,
                             245000,
                             3,
                             8,
                             {}};
    std::uint16_t out[1024];
    std::uint16_t shown[title_units];
    const double seconds = best_seconds([&] {
        for (int i = 0; i < format_titles; ++i) {
            const std::size_t length =
                format_title(out, sizeof out / sizeof *out, {format.data(), format.size()}, fields);
            if (fit) {
                map_to_game_font(out, length, shown, true);
                sum += shown[length % title_units];
            }
            sum += static_cast<long>(length);
        }
    });
    return seconds * 1e9 / format_titles;
}

// Lines as a settings file gets them when a log is pasted into it: no key
// the grammar knows, each line looked at whole.
std::string pasted_lines(std::size_t size) {
    std::string text;
    while (text.size() < size)
        text += "line " + std::to_string(text.size()) + ": \"shufle 1\": no such setting\r\n";
    return text;
}

// The settings file of 10 MB: read through read_settings, and the same text
// whole through the reader; in ms.
void settings_file_figures(const std::string& folder, double& capped, double& whole) {
    const std::string text = pasted_lines(10 * 1000 * 1000);
    const std::string path = folder + "-tunebridge.cfg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    Settings s = default_settings;
    capped = best_seconds([&] {
                 SettingsFileRead read;
                 read_settings(path.c_str(), s, read);
             }) *
             1e3;
    whole = best_seconds([&] { apply_settings_text(s, text.data(), text.size()); }) * 1e3;
    std::remove(path.c_str());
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

    const std::vector<std::string> paths = make_id3v2_folder(folder + "-id3v2");
    int titled = 0;
    const double id3v2 = best_seconds([&] {
        titled = 0;
        for (const std::string& path : paths)
            titled += read_track(path);
    });
    int taglib_titled = 0;
    const double taglib = best_seconds([&] {
        taglib_titled = 0;
        for (const std::string& path : paths)
            taglib_titled += taglib_read_track(path);
    });
    const double bare_both_ends = best_seconds([&] {
        for (const std::string& path : paths) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            std::setvbuf(file, nullptr, _IONBF, 0);
            unsigned char start[4096];
            unsigned char block[128];
            checksum += static_cast<long>(std::fread(start, 1, sizeof start, file));
            std::fseek(file, -128, SEEK_END);
            checksum += static_cast<long>(std::fread(block, 1, sizeof block, file));
            std::fclose(file);
        }
    });

    std::printf("\nnative ID3v2 reader, %d files (half ID3v1 only, a quarter 2.3, a quarter 2.4\n"
                "behind a 100 KB picture), best of %d rounds\n",
                file_count, rounds);
    std::printf("  reader and ID3v1 %8.2f ms (%d titled)\n", id3v2 * 1e3, titled);
    std::printf("  TagLib           %8.2f ms (%d titled)\n", taglib * 1e3, taglib_titled);
    std::printf("  bare loop        %8.2f ms (4 KiB at the start, 128 bytes at the end)\n",
                bare_both_ends * 1e3);
    std::printf("  TagLib / reader  %8.3f (aim: 4 or more)\n", taglib / id3v2);
    std::printf("  reader / bare    %8.3f\n", id3v2 / bare_both_ends);
    for (const std::string& path : paths)
        std::remove(path.c_str());
    rmdir((folder + "-id3v2").c_str());

    const double format_ns = format_nanoseconds(false, checksum);
    const double fitted_ns = format_nanoseconds(true, checksum);
    std::printf("\ntitle format \"%s\", best of %d rounds of %d titles\n", bench_format, rounds,
                format_titles);
    std::printf("  one title        %8.1f ns\n", format_ns);
    std::printf("  with the font    %8.1f ns (mapped and cut with \"...\")\n", fitted_ns);

    double capped = 0;
    double whole = 0;
    settings_file_figures(folder, capped, whole);
    std::printf("\nsettings file of 10 MB, best of %d rounds\n", rounds);
    std::printf("  as read (1 MiB)  %8.2f ms\n", capped);
    std::printf("  the whole of it  %8.2f ms\n", whole);
    return checksum > 0 && titled == file_count && taglib_titled == file_count ? 0 : 1;
}
