// Shared pieces of the playback end-to-end tests: MP3 files with ID3v1 tags,
// what the host shows, and a fixture that drives the module in the stand-in.
#pragma once

#include "host/host.h"
#include "standin/standin.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// The 128-byte ID3v1 block: the magic, then the title, artist and album
// fields, each cut or zero-padded to 30 bytes, then year, comment and genre.
std::string tag_block(const std::string& title, const std::string& artist,
                      const std::string& album = "", const std::string& magic = "TAG");

// An MP3 file: a few frame bytes, then the block (none: an untagged file).
std::string mp3_file(const std::string& block = "");

// The title as the module's rules derive it from a file's bytes: artist,
// " - " and title from a tag whose magic is "TAG" in any letter case, else
// the file name; converted from the ANSI code page, "~" made "-". What the
// title buffer holds with unicode_titles.
std::wstring title_from_file(const std::string& bytes, const std::string& file_name);

// Text in the ANSI code page as UTF-16.
std::wstring widen(const std::string& text);

// The host's title buffer up to its zero unit; without one in its 90 units,
// all of them followed by a note that says so.
std::wstring shown_title();

// For tracks "<n>.mp3" tagged with the artist n and the title "Track": the
// title of the one at index of the host list, in whatever order it holds
// them.
std::wstring numbered_title(std::uint32_t index);

// A file of the given bytes, at a path relative to the current directory
// (which may be longer than MAX_PATH once made absolute).
void write_relative(const std::string& path, const std::string& bytes);

// The module's files are written by a thread of its own, a moment after a
// change: the file at path once it holds text, or as it stands after two
// seconds.
std::string file_once(const std::string& path, const std::string& text);

// A pause in which the module's file writer does what was handed to it,
// tries again included.
void let_writer_settle(int ms = 300);

inline std::uint32_t& track_count() { return host::at<std::uint32_t>(host::track_count); }
inline std::uint32_t& current_index() { return host::at<std::uint32_t>(host::current_track_index); }
inline std::uint8_t& countdown() { return host::at<std::uint8_t>(host::display_countdown); }

// The stand-in host with the module loaded over a fresh game folder.
class Playback : public testing::Test {
protected:
    void SetUp() override { standin::install(); }

    // Writes the settings file (when given) and loads the module; with
    // own_clock_, on a clock of the test's own.
    void load(const std::string& settings = "");

    // Tracks "0.mp3" to "<count - 1>.mp3", each tagged with its number as
    // the artist and "Track" as the title (see numbered_title).
    void add_numbered_tracks(int count);

    // The game's list built (again: the game frees the list it holds first,
    // since its routine appends).
    void build_list() {
        standin::free_host_list();
        standin::call_site(host::list_build_call_site);
    }
    void advance() { standin::call_site(host::advance_site); }
    // The game's window messages dispatched and the per-frame call site,
    // without the title drawing.
    void frame() {
        standin::dispatch_messages();
        standin::call_site(host::frame_call_site);
    }
    // The skips the module made: its moves of the playing stream.
    std::size_t skips() const { return standin::stream_positions().size(); }

    // count numbered tracks, the settings and the list, the player not tuned
    // in yet.
    void prepare(const std::string& settings, int count) {
        add_numbered_tracks(count);
        load(settings);
        build_list();
    }
    // The same, then the player tunes in; the first frame after it only
    // looks at the keys.
    void start_playing(const std::string& settings, int count) {
        prepare(settings, count);
        host::at<std::uint8_t>(host::player_active) = 1;
        frame();
    }

    // Moves the module's own clock on by ms: the game stops its frames that
    // long.
    static void move_own_clock(std::uint32_t ms);

    // The lines of tunebridge.log in the game's folder, without their line
    // ends; none when there is no log.
    std::vector<std::string> log_lines() const;

    // Advances from index 0 through the whole list and on to index 1 again,
    // expecting each track's title from by_index.
    void expect_titles_through_the_wrap(const std::vector<std::wstring>& by_index);
    // The same with the titles by file name, in whatever order the host
    // listed the files; the host list holds exactly the names of by_name.
    void expect_titles_by_name_through_the_wrap(const std::map<std::string, std::wstring>& by_name);

    standin::WorkDir dir_;
    // The module's clock (GetTickCount, through its import slot) moves 17 ms
    // at each reading, as if every frame came at the game's pace: on a busy
    // machine, frames more than 250 ms apart on the real clock would make
    // the module only look at the keys. Set before load.
    bool own_clock_ = false;
};

} // namespace e2e
