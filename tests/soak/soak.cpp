// A long run of the real module inside the stand-in host: 100,000 advances
// and 100,000 frames in a random interleaving over a folder of 1,000 files,
// with key presses, player-active changes, stream lengths and now and then a
// rebuilt host list. A model of the module's rules predicts every index,
// every title and every skip; the module's allocations are counted through
// its imports and the process heaps are walked around every stretch without
// a list build.
#include "module/host.h"
#include "standin/standin.h"

#include <windows.h>

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace {

constexpr std::uint64_t default_seed = 0x50A4C0FFEE2024ull;
constexpr long advances_wanted = 100000;
constexpr long frames_wanted = 100000;
constexpr int folder_size = 1000;

constexpr std::size_t title_units = host::title_buffer_size / 2;
constexpr std::uint8_t countdown_start = 60;
constexpr std::int32_t skip_margin = 100;

// splitmix64: the same sequence on every platform and compiler, unlike the
// standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
    bool one_in(std::uint32_t n) { return below(n) == 0; }
    bool percent(std::uint32_t p) { return below(100) < p; }

private:
    std::uint64_t state_;
};

// --- Checks -----------------------------------------------------------------

struct Check {
    const char* what;
    long long runs = 0;
    long long failures = 0;
    char first[240] = {};
};

enum CheckId {
    index_in_range,
    index_as_predicted,
    title_terminated,
    title_of_track,
    countdown_restarted,
    frame_routine_once,
    key_queries_as_predicted,
    skips_as_predicted,
    skip_position,
    list_build_runs_host,
    host_list_is_folder,
    build_takes_one_record_per_track,
    module_allocates_nothing_between_builds,
    heap_flat_between_builds,
    no_fault,
    check_count
};

Check checks[check_count] = {
    {"the index after an advance is below the track count"},
    {"the index after an advance is the one the rules give"},
    {"the title buffer holds a zero unit within its 90 units"},
    {"the title is the one for the file at the index"},
    {"the display countdown is 60 after an advance"},
    {"a frame runs the host's per-frame routine once"},
    {"a frame queries the keys the rules give"},
    {"a frame skips exactly when F5 or F4 acts"},
    {"a skip moves the playing stream to 100 units before its end"},
    {"a list build runs the host's list-building routine once"},
    {"the rebuilt host list holds the folder's tracks"},
    {"a list build allocates one record per host track"},
    {"the module allocates nothing between list builds"},
    {"the process heaps do not grow between list builds"},
    {"the module never faults"},
};

long long step = 0;
const char* step_action = "start-up";

// Counts one run; only the first failure of a check is described, so a
// broken module does not flood the output.
bool check(CheckId id, bool ok, const char* format, ...) {
    Check& c = checks[id];
    ++c.runs;
    if (ok)
        return true;
    if (c.failures++ == 0) {
        const int prefix =
            std::snprintf(c.first, sizeof c.first, "step %lld (%s): ", step, step_action);
        va_list args;
        va_start(args, format);
        std::vsnprintf(c.first + prefix, sizeof c.first - prefix, format, args);
        va_end(args);
    }
    return false;
}

// A run that the caller has seen pass, with nothing to describe.
void pass(CheckId id) {
    ++checks[id].runs;
}

// Failure messages are read on a UTF-8 terminal; the host's texts are UTF-16
// or in the ANSI code page.
struct Utf8 {
    char text[400];
};
Utf8 utf8(const wchar_t* units, std::size_t count) {
    Utf8 out = {};
    WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(count), out.text, sizeof out.text - 1,
                        nullptr, nullptr);
    return out;
}
Utf8 utf8(const char* ansi) {
    wchar_t wide[300];
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 300);
    return utf8(wide, units > 0 ? units - 1 : 0);
}

int print_verdict() {
    int passed = 0;
    int failed = 0;
    for (const Check& c : checks) {
        if (c.failures == 0 && c.runs > 0) {
            ++passed;
            std::printf("  ok    %-62s %lld times\n", c.what, c.runs);
        } else if (c.runs == 0) {
            ++failed;
            std::printf("  FAIL  %-62s never reached\n", c.what);
        } else {
            ++failed;
            std::printf("  FAIL  %-62s %lld of %lld times\n", c.what, c.failures, c.runs);
            if (c.first[0] != 0)
                std::printf("        first: %s\n", c.first);
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

LONG WINAPI report_fault(EXCEPTION_POINTERS* info) {
    check(no_fault, false, "exception 0x%08lX at %p", info->ExceptionRecord->ExceptionCode,
          info->ExceptionRecord->ExceptionAddress);
    print_verdict();
    return EXCEPTION_EXECUTE_HANDLER;
}

// --- The module's imports ---------------------------------------------------

struct HeapUse {
    long long calls = 0; // malloc, calloc and realloc
    long long bytes = 0; // as requested
    long long frees = 0;
};
HeapUse module_heap;
long long key_queries = 0;

using Malloc = void*(__cdecl*)(std::size_t);
using Calloc = void*(__cdecl*)(std::size_t, std::size_t);
using Realloc = void*(__cdecl*)(void*, std::size_t);
using Free = void(__cdecl*)(void*);
using KeyState = SHORT(WINAPI*)(int);
Malloc real_malloc;
Calloc real_calloc;
Realloc real_realloc;
Free real_free;
KeyState real_key_state;

void* __cdecl counting_malloc(std::size_t size) {
    ++module_heap.calls;
    module_heap.bytes += static_cast<long long>(size);
    return real_malloc(size);
}
void* __cdecl counting_calloc(std::size_t count, std::size_t size) {
    ++module_heap.calls;
    module_heap.bytes += static_cast<long long>(count * size);
    return real_calloc(count, size);
}
void* __cdecl counting_realloc(void* block, std::size_t size) {
    ++module_heap.calls;
    module_heap.bytes += static_cast<long long>(size);
    return real_realloc(block, size);
}
void __cdecl counting_free(void* block) {
    if (block != nullptr)
        ++module_heap.frees;
    real_free(block);
}
SHORT WINAPI counting_key_state(int key) {
    ++key_queries;
    return real_key_state(key);
}

bool watch_module(HMODULE module) {
    real_malloc = reinterpret_cast<Malloc>(
        standin::redirect_import(module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&counting_malloc)));
    real_calloc = reinterpret_cast<Calloc>(
        standin::redirect_import(module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&counting_calloc)));
    real_realloc = reinterpret_cast<Realloc>(standin::redirect_import(
        module, "msvcrt.dll", "realloc", reinterpret_cast<void*>(&counting_realloc)));
    real_free = reinterpret_cast<Free>(
        standin::redirect_import(module, "msvcrt.dll", "free", reinterpret_cast<void*>(&counting_free)));
    real_key_state = reinterpret_cast<KeyState>(standin::redirect_import(
        module, "user32.dll", "GetAsyncKeyState", reinterpret_cast<void*>(&counting_key_state)));
    // An allocator the module does not import is left uncounted, which the
    // check of a list build's records then shows; the frame checks cannot do
    // without the key count.
    return real_key_state != nullptr;
}

// Bytes in busy blocks over every heap of the process.
long long heap_bytes_in_use() {
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    long long total = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        const bool locked = HeapLock(heaps[i]);
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        }
        if (locked)
            HeapUnlock(heaps[i]);
    }
    return total;
}

// --- The folder -------------------------------------------------------------

// Texts in code page 1252, as a Western tagging program writes them; file
// names take the accented words only where that is the ANSI code page.
const char* const plain_words[] = {"Harbour", "Lights", "Neon",  "Drive", "Velvet", "Storm",
                                   "Paper",   "Moon",   "Rust",  "Glass", "Echo",   "Sunday",
                                   "Static",  "Orchid", "Delta", "Night", "Road",   "Blue"};
const char* const accented_words[] = {"Caf\351",  "Na\357ve", "Fa\347ade", "\334ber",
                                      "Se\361or", "Zo\353",   "M\370re",   "\305sa"};
constexpr std::uint32_t plain_count = sizeof plain_words / sizeof *plain_words;
constexpr std::uint32_t accented_count = sizeof accented_words / sizeof *accented_words;

std::string phrase(Random& random, std::size_t most, bool ascii_only) {
    std::string text;
    const std::uint32_t length = 1 + random.below(4);
    for (std::uint32_t i = 0; i < length; ++i) {
        if (!text.empty())
            text += ' ';
        const std::uint32_t pick = random.below(plain_count + (ascii_only ? 0 : accented_count));
        text += pick < plain_count ? plain_words[pick] : accented_words[pick - plain_count];
    }
    return text.substr(0, most);
}

// Exactly 30 bytes, none of them zero.
std::string full_field(Random& random) {
    std::string text;
    while (text.size() < 30)
        text += phrase(random, 30, false) + ' ';
    return text.substr(0, 30);
}

std::string field(const std::string& text, char padding) {
    std::string bytes = text.substr(0, 30);
    bytes.resize(30, padding);
    return bytes;
}

// The last 128 bytes of a tagged file; the album and comment carry text that
// must never show.
std::string tag_block(const char* magic, const std::string& title_field,
                      const std::string& artist_field) {
    std::string block(magic, 3);
    block += title_field;
    block += artist_field;
    block += field("ALBUM NEVER SHOWN", '\0');
    block += "1999";
    block += field("COMMENT NEVER SHOWN", '\0');
    block += '\x11';
    return block;
}

struct TrackFile {
    std::string name;
    std::string bytes;
};

// One file of one of the kinds the catalogue tells apart.
TrackFile make_track(Random& random, int serial, bool ascii_names) {
    const std::string body(128 + random.below(1024), '\xFF');
    char number[16];
    std::snprintf(number, sizeof number, "%04d ", serial);
    TrackFile track{number + phrase(random, 40, ascii_names) + ".mp3", body};
    const std::uint32_t kind = random.below(100);
    if (kind < 40) {
        track.bytes += tag_block("TAG", field(phrase(random, 30, false), '\0'),
                                 field(phrase(random, 30, false), '\0'));
    } else if (kind < 48) {
        track.bytes += tag_block("TAG", full_field(random), full_field(random));
    } else if (kind < 55) {
        const char* const magics[] = {"tag", "Tag", "tAG", "TaG"};
        track.bytes += tag_block(magics[random.below(4)], field(phrase(random, 30, false), '\0'),
                                 field(phrase(random, 30, false), '\0'));
    } else if (kind < 60) {
        track.bytes += tag_block("TAG", field(phrase(random, 20, false), ' '),
                                 field(phrase(random, 20, false), ' '));
    } else if (kind < 64) {
        const char* const odd_titles[] = {"line\r\nbreak", "end\x1Aof file", "tab\there", ""};
        const char* const odd_artists[] = {"", "Band\r\n", "\x1A", "Duo"};
        track.bytes += tag_block("TAG", field(odd_titles[random.below(4)], '\0'),
                                 field(odd_artists[random.below(4)], '\0'));
    } else if (kind < 78) {
        // Untagged: plain data, a near miss of the magic, or the magic one
        // byte off its place.
        const std::uint32_t variant = random.below(4);
        std::string block(128, '\xFF');
        if (variant == 1)
            block.replace(0, 3, "TAB");
        if (variant == 2)
            block.replace(1, 3, "TAG");
        track.bytes += block;
        if (variant == 3)
            track.bytes.replace(track.bytes.size() - 129, 3, "TAG");
    } else if (kind < 88) {
        // Shorter than a tag block, a tag's start behind the frame sync; the
        // empty one the host refuses.
        const std::size_t sizes[] = {0, 3, 100, 127};
        const std::size_t size = sizes[random.below(4)];
        track.bytes = ("\xFF\xFB" + tag_block("TAG", field("Short", '\0'), field("Too", '\0')))
                          .substr(0, size);
    } else if (kind < 91) {
        // Nothing but the tag: no stream the host takes.
        track.bytes = tag_block("TAG", field(phrase(random, 30, false), '\0'),
                                field(phrase(random, 30, false), '\0'));
    } else if (kind < 97) {
        // Names around and past what the title buffer holds.
        const std::size_t lengths[] = {88, 89, 90, 91, 120, 160};
        const std::size_t length = lengths[random.below(6)];
        std::string name = number;
        while (name.size() < length)
            name += phrase(random, 30, ascii_names) + '-';
        name.resize(length - 4);
        track.name = name + ".mp3";
    } else {
        track.name.replace(track.name.size() - 4, 4, ".MP3");
        if (random.percent(50))
            track.bytes += tag_block("TAG", field("Upper", '\0'), field("Case", '\0'));
    }
    return track;
}

std::string field_text(const char* field) {
    return std::string(field, strnlen(field, 30));
}

// The title the module's rules give for a file: "artist - title" from a tag
// in the last 128 bytes (magic in any letter case), else the file name; in
// UTF-16 through the ANSI code page, at most 89 units.
std::wstring expected_title(const TrackFile& track) {
    std::string text = track.name;
    if (track.bytes.size() >= 128) {
        const char* block = track.bytes.data() + track.bytes.size() - 128;
        if ((block[0] | 0x20) == 't' && (block[1] | 0x20) == 'a' && (block[2] | 0x20) == 'g')
            text = field_text(block + 33) + " - " + field_text(block + 3);
    }
    wchar_t wide[512];
    const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 512);
    std::wstring title(wide, units > 0 ? units - 1 : 0);
    if (title.size() > title_units - 1)
        title.resize(title_units - 1);
    return title;
}

// What the host's model of the game's audio library takes for a stream: an
// ID3v2 header or an MPEG frame sync at the start.
bool host_takes(const std::string& bytes) {
    return bytes.compare(0, 3, "ID3") == 0 ||
           (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFF &&
            (static_cast<std::uint8_t>(bytes[1]) & 0xE0) == 0xE0);
}

class Folder {
public:
    Folder(const standin::WorkDir& dir, Random& random) : dir_(dir), random_(random) {
        ascii_names_ = GetACP() != 1252;
        for (int i = 0; i < folder_size; ++i)
            add();
        // Files the host's scan passes over: no stream in them.
        dir_.write_file("MP3\\cover.jpg", std::string(300, 'J'));
        dir_.write_file("MP3\\notes.txt", "not a track");
    }

    // The file stays in the folder for good when the host refuses it.
    void add() {
        TrackFile track = make_track(random_, serial_++, ascii_names_);
        dir_.write_file("MP3\\" + track.name, track.bytes);
        if (host_takes(track.bytes))
            titles_[track.name] = expected_title(track);
    }

    void remove_one() {
        auto victim = titles_.begin();
        std::advance(victim, random_.below(static_cast<std::uint32_t>(titles_.size())));
        DeleteFileA((dir_.path() + "\\MP3\\" + victim->first).c_str());
        titles_.erase(victim);
    }

    std::size_t size() const { return titles_.size(); }
    // Null for a name that is no track the host takes from the folder.
    const std::wstring* title_of(std::string_view name) const {
        const auto found = titles_.find(name);
        return found == titles_.end() ? nullptr : &found->second;
    }
    bool holds_exactly(const host::TrackRecord* track, std::uint32_t count) const {
        std::size_t seen = 0;
        for (; track != nullptr; track = track->next, ++seen) {
            if (title_of(track->name) == nullptr)
                return false;
        }
        return seen == titles_.size() && count == seen;
    }

private:
    const standin::WorkDir& dir_;
    Random& random_;
    bool ascii_names_;
    int serial_ = 0;
    std::map<std::string, std::wstring, std::less<>> titles_;
};

// --- The model of the module ------------------------------------------------

// What the module's rules make of advances and key polls. It takes the index
// from the host before every advance, so a wrong index fails one step, not
// every later one.
struct Model {
    bool shuffle = false;
    bool previous_pending = false;
    std::uint32_t random_state = 1;
    bool pressed[3] = {}; // F5, F4, F3: pressed since the module last asked

    long long in_order = 0, backwards = 0, shuffled = 0;
    long long skips = 0, toggles = 0;

    std::uint32_t advance(std::uint32_t count, std::uint32_t index) {
        std::uint32_t next;
        if (shuffle) {
            random_state = random_state * 214013u + 2531011u;
            next = ((random_state >> 16) & 0x7FFFu) % count;
            ++shuffled;
        } else if (previous_pending) {
            previous_pending = false;
            next = index == 0 ? count - 1 : index - 1;
            ++backwards;
        } else {
            next = index == count - 1 ? 0 : index + 1;
            ++in_order;
        }
        // An index left past the end by a shorter list finds no track.
        return next < count ? next : 0;
    }

    struct Poll {
        int queries;
        bool skips;
    };
    Poll poll(bool active) {
        if (!active)
            return {0, false};
        for (int key = 0; key < 3; ++key) {
            const bool was = pressed[key];
            pressed[key] = false;
            if (!was)
                continue;
            if (key == 2) {
                shuffle = !shuffle;
                ++toggles;
                return {3, false};
            }
            if (key == 1)
                previous_pending = true;
            ++skips;
            return {key + 1, true};
        }
        return {3, false};
    }
};

const WORD key_codes[3] = {VK_F5, VK_F4, VK_F3};

// --- The run ----------------------------------------------------------------

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Soak {
public:
    Soak(const standin::WorkDir& dir, Random& random) : folder_(dir, random), random_(random) {}

    void run() {
        warm_up_stream_logs();
        rebuild(false);
        long long next_build = 2000 + random_.below(6000);
        const auto start = Clock::now();
        while (advances_ < advances_wanted || frames_ < frames_wanted) {
            ++step;
            if (step == next_build) {
                end_stretch();
                rebuild(random_.percent(60));
                next_build = step + 2000 + random_.below(6000);
            }
            const long advances_left = advances_wanted - advances_;
            const long frames_left = frames_wanted - frames_;
            if (random_.below(static_cast<std::uint32_t>(advances_left + frames_left)) <
                static_cast<std::uint32_t>(advances_left))
                advance();
            else
                frame();
        }
        end_stretch();
        loop_seconds_ = seconds_since(start);
    }

    void print_figures() const {
        std::printf("  %ld advances (%lld in order, %lld back, %lld shuffled), %ld frames\n",
                    advances_, model_.in_order, model_.backwards, model_.shuffled, frames_);
        std::printf("  %lld key presses (F5 %lld, F4 %lld, F3 %lld) before %lld frames, "
                    "%.1f us a press\n",
                    presses_[0] + presses_[1] + presses_[2], presses_[0], presses_[1], presses_[2],
                    frames_with_presses_,
                    press_seconds_ / static_cast<double>(presses_total()) * 1e6);
        std::printf("  %lld skips, %lld shuffle toggles, %lld frames with the player off\n",
                    model_.skips, model_.toggles, inactive_frames_);
        std::printf("  %d list builds over %zu to %zu tracks, %.1f ms a build\n", builds_,
                    fewest_tracks_, most_tracks_, build_seconds_ / builds_ * 1e3);
        std::printf("  %.1f s for the run\n", loop_seconds_);
        std::printf("  memory, %d stretches without a list build (%lld to %lld steps):\n",
                    stretches_, shortest_stretch_, longest_stretch_);
        std::printf("    module allocations in them: %lld calls, %lld bytes, %lld frees\n",
                    quiet_calls_, quiet_bytes_, quiet_frees_);
        std::printf("    process heap change over a stretch: %lld to %lld bytes\n",
                    least_heap_change_, most_heap_change_);
        std::printf("  memory at a list build:\n");
        std::printf("    module: %lld allocations, %lld bytes over %d builds: %.1f bytes a track\n",
                    build_calls_, build_bytes_, builds_,
                    static_cast<double>(build_bytes_) / static_cast<double>(build_tracks_));
        std::printf("    process heap: %.0f bytes a build on average (host list and module)\n",
                    static_cast<double>(build_heap_change_) / builds_);
    }

private:
    long long presses_total() const { return presses_[0] + presses_[1] + presses_[2]; }

    // The stream logs grow with their first entry; taking that room now
    // keeps the allocation out of the first measured stretch.
    void warm_up_stream_logs() {
        using Query = std::int32_t(__stdcall*)(std::uint32_t, std::int32_t*, std::int32_t*);
        using Position = std::int32_t(__stdcall*)(std::uint32_t, std::int32_t);
        std::int32_t length = 0;
        std::int32_t other = 0;
        host::at<Query>(host::stream_query_slot)(0, &length, &other);
        host::at<Position>(host::stream_position_slot)(0, 0);
        standin::clear_stream_logs();
    }

    void rebuild(bool change_folder) {
        step_action = "list build";
        if (change_folder) {
            const std::uint32_t removals = random_.below(6);
            const std::uint32_t additions = random_.below(6);
            for (std::uint32_t i = 0; i < removals && folder_.size() > 1; ++i)
                folder_.remove_one();
            for (std::uint32_t i = 0; i < additions; ++i)
                folder_.add();
        }
        const int host_runs = standin::list_building_log().runs;
        const HeapUse module_before = module_heap;
        const long long heap_before = heap_bytes_in_use();
        const auto start = Clock::now();
        standin::call_site(host::list_build_call_site);
        build_seconds_ += seconds_since(start);
        const long long heap_after = heap_bytes_in_use();
        ++builds_;

        const std::uint32_t count = host::at<std::uint32_t>(host::track_count);
        check(list_build_runs_host, standin::list_building_log().runs == host_runs + 1,
              "the routine ran %d times", standin::list_building_log().runs - host_runs);
        check(host_list_is_folder,
              folder_.holds_exactly(host::at<host::TrackRecord*>(host::track_list_head), count),
              "count %u, folder %zu", count, folder_.size());
        const long long calls = module_heap.calls - module_before.calls;
        check(build_takes_one_record_per_track,
              calls == count && module_heap.frees == module_before.frees,
              "%lld allocations and %lld frees for %u tracks", calls,
              module_heap.frees - module_before.frees, count);
        build_calls_ += calls;
        build_bytes_ += module_heap.bytes - module_before.bytes;
        build_tracks_ += count;
        build_heap_change_ += heap_after - heap_before;
        fewest_tracks_ = builds_ == 1 || count < fewest_tracks_ ? count : fewest_tracks_;
        most_tracks_ = count > most_tracks_ ? count : most_tracks_;

        stretch_start_step_ = step;
        stretch_module_ = module_heap;
        stretch_heap_ = heap_bytes_in_use();
    }

    void end_stretch() {
        step_action = "end of a stretch";
        const long long heap = heap_bytes_in_use();
        const long long calls = module_heap.calls - stretch_module_.calls;
        const long long bytes = module_heap.bytes - stretch_module_.bytes;
        const long long frees = module_heap.frees - stretch_module_.frees;
        check(module_allocates_nothing_between_builds, calls == 0 && frees == 0,
              "%lld allocations (%lld bytes) and %lld frees since step %lld", calls, bytes, frees,
              stretch_start_step_);
        check(heap_flat_between_builds, heap <= stretch_heap_,
              "the heaps grew by %lld bytes since step %lld", heap - stretch_heap_,
              stretch_start_step_);
        quiet_calls_ += calls;
        quiet_bytes_ += bytes;
        quiet_frees_ += frees;
        const long long change = heap - stretch_heap_;
        const long long length = step - stretch_start_step_;
        least_heap_change_ =
            stretches_ == 0 || change < least_heap_change_ ? change : least_heap_change_;
        most_heap_change_ =
            stretches_ == 0 || change > most_heap_change_ ? change : most_heap_change_;
        shortest_stretch_ =
            stretches_ == 0 || length < shortest_stretch_ ? length : shortest_stretch_;
        longest_stretch_ = length > longest_stretch_ ? length : longest_stretch_;
        ++stretches_;
    }

    void advance() {
        step_action = "advance";
        ++advances_;
        const std::uint32_t count = host::at<std::uint32_t>(host::track_count);
        std::uint32_t& index = host::at<std::uint32_t>(host::current_track_index);
        const std::uint32_t expected = model_.advance(count, index);
        host::at<std::uint8_t>(host::display_countdown) =
            static_cast<std::uint8_t>(random_.below(60));

        standin::call_site(host::advance_site);

        check(index_in_range, index < count, "index %u of %u tracks", index, count);
        check(index_as_predicted, index == expected, "index %u, the rules give %u (shuffle %d)",
              index, expected, model_.shuffle);
        check(countdown_restarted,
              host::at<std::uint8_t>(host::display_countdown) == countdown_start, "countdown %u",
              host::at<std::uint8_t>(host::display_countdown));

        const auto* title = reinterpret_cast<const wchar_t*>(host::title_buffer);
        const std::size_t length = wcsnlen(title, title_units);
        if (!check(title_terminated, length < title_units, "no zero unit among %zu", title_units))
            return;
        const host::TrackRecord* track = host::at<host::TrackRecord*>(host::track_list_head);
        for (std::uint32_t i = 0; i < index && track != nullptr; ++i)
            track = track->next;
        const std::wstring* wanted = track != nullptr ? folder_.title_of(track->name) : nullptr;
        if (wanted != nullptr && wanted->size() == length &&
            std::wmemcmp(wanted->data(), title, length) == 0) {
            pass(title_of_track);
            return;
        }
        check(title_of_track, false, "index %u shows \"%s\", the file %s gives \"%s\"", index,
              utf8(title, length).text, track != nullptr ? utf8(track->name).text : "(none)",
              wanted != nullptr ? utf8(wanted->data(), wanted->size()).text : "?");
    }

    void frame() {
        step_action = "frame";
        ++frames_;
        // Mostly on: off from time to time, as when the player leaves the car.
        if (player_active_ ? random_.one_in(400) : random_.one_in(80))
            player_active_ = !player_active_;
        const std::uint8_t active_values[] = {1, 0x80, 0xFF};
        host::at<std::uint8_t>(host::player_active) =
            player_active_ ? active_values[random_.below(3)] : 0;
        if (!player_active_)
            ++inactive_frames_;
        if (random_.one_in(100)) {
            const std::int32_t lengths[] = {5000, 100, 99, 0, 250000};
            stream_length_ = random_.percent(50) ? lengths[random_.below(5)]
                                                 : static_cast<std::int32_t>(random_.below(400000));
            standin::set_stream_length(stream_length_);
        }
        if (random_.percent(35)) {
            ++frames_with_presses_;
            press(random_.below(3));
            if (random_.one_in(15))
                press(random_.below(3));
        }

        const Model::Poll expected = model_.poll(player_active_);
        const int frame_runs = standin::per_frame_log().runs;
        const long long queries_before = key_queries;

        standin::call_site(host::frame_call_site);

        check(frame_routine_once, standin::per_frame_log().runs == frame_runs + 1,
              "the routine ran %d times", standin::per_frame_log().runs - frame_runs);
        check(key_queries_as_predicted, key_queries - queries_before == expected.queries,
              "%lld key queries, the rules give %d", key_queries - queries_before,
              expected.queries);
        const std::size_t moves = standin::stream_positions().size();
        const std::size_t asked = standin::stream_queries().size();
        const std::size_t due = expected.skips ? 1 : 0;
        if (check(skips_as_predicted, moves == due && asked == due,
                  "%zu length queries and %zu moves, the rules give %zu", asked, moves, due) &&
            due == 1) {
            const standin::StreamCall& query = standin::stream_queries()[0];
            const standin::StreamCall& move = standin::stream_positions()[0];
            check(skip_position,
                  query.handle == standin::stream_handle_value &&
                      move.handle == standin::stream_handle_value &&
                      move.position ==
                          static_cast<std::int32_t>(static_cast<std::uint32_t>(stream_length_) -
                                                    skip_margin),
                  "handles %08X, %08X, position %d for a length of %d", query.handle, move.handle,
                  move.position, stream_length_);
        }
        standin::clear_stream_logs();
    }

    void press(std::uint32_t key) {
        const auto start = Clock::now();
        standin::press_key(key_codes[key]);
        press_seconds_ += seconds_since(start);
        model_.pressed[key] = true;
        ++presses_[key];
    }

    Folder folder_;
    Random& random_;
    Model model_;
    bool player_active_ = true;
    std::int32_t stream_length_ = 5000;

    long advances_ = 0, frames_ = 0;
    long long presses_[3] = {};
    long long frames_with_presses_ = 0, inactive_frames_ = 0;
    double press_seconds_ = 0, build_seconds_ = 0, loop_seconds_ = 0;

    int builds_ = 0;
    std::size_t fewest_tracks_ = 0, most_tracks_ = 0;
    long long build_calls_ = 0, build_bytes_ = 0, build_tracks_ = 0, build_heap_change_ = 0;

    long long stretch_start_step_ = 0;
    HeapUse stretch_module_;
    long long stretch_heap_ = 0;
    int stretches_ = 0;
    long long shortest_stretch_ = 0, longest_stretch_ = 0;
    long long quiet_calls_ = 0, quiet_bytes_ = 0, quiet_frees_ = 0;
    long long least_heap_change_ = 0, most_heap_change_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    SetUnhandledExceptionFilter(&report_fault);
    if (argc > 1)
        standin::set_module_path(argv[1]);
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : default_seed;
    std::printf("soak of %s in the stand-in host, seed 0x%llX, code page %u\n",
                standin::module_path().c_str(), static_cast<unsigned long long>(seed), GetACP());
    std::fflush(stdout);

    standin::use_own_desktop();
    standin::install();
    standin::WorkDir dir;
    Random random(seed);

    const auto folder_start = Clock::now();
    Soak soak(dir, random);
    const double folder_seconds = seconds_since(folder_start);

    HMODULE module = standin::load_module();
    if (module == nullptr || !watch_module(module)) {
        std::printf("the module did not load from %s (error %lu)\n", standin::module_path().c_str(),
                    GetLastError());
        return 1;
    }
    soak.run();
    check(no_fault, true, "%s", "");

    std::printf("figures:\n");
    std::printf("  folder of %d files written in %.1f s\n", folder_size, folder_seconds);
    soak.print_figures();
    std::printf("checks:\n");
    return print_verdict();
}
