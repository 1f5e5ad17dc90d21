// A long run of the real module inside the stand-in host, in one of two
// configurations, each a process of its own (the module starts once a
// process): keys of the player's own with modifiers and the plain shuffle,
// or the default keys with shuffle rounds. Over a large folder it interleaves
// advances and frames at random with key presses and held modifiers, tune-ins
// from the virtual stream, stream lengths and now and then a rebuilt host
// list, and frames that come late. A model of the module's rules predicts
// every index, every title in the game's font, every countdown and skip,
// and that a frame queries no key (they come from the game's window
// messages, dispatched before each frame); the shuffle's own
// draws, seeded from the clock, are checked against its rounds and history
// instead. The module's allocations are counted through its imports and the
// process heaps are walked around every stretch without a list build.
#include "host/host.h"
#include "playback/game_font.h"
#include "settings/settings.h"
#include "standin/standin.h"

#include <windows.h>

#include <algorithm>
#include <array>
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
#include <vector>

namespace {

constexpr std::uint64_t default_seed = 0x50A4C0FFEE2024ull;

constexpr std::uint8_t countdown_start = 60;
constexpr std::int32_t skip_margin = 100;
constexpr std::uint32_t history_length = 64;

// The keys in the order the module polls them.
enum KeyRole { next_key, previous_key, shuffle_key, title_key, role_count };
const char* const role_names[role_count] = {"next", "previous", "shuffle", "title"};

// The modifiers in the order the module asks for them.
constexpr int modifier_count = 3;
constexpr std::uint8_t modifier_bits[modifier_count] = {key_modifier_ctrl, key_modifier_shift,
                                                        key_modifier_alt};
constexpr WORD modifier_keys[modifier_count] = {VK_CONTROL, VK_SHIFT, VK_MENU};

struct Config {
    const char* name;
    const char* settings_file;
    // What the settings file above sets, written out again rather than read
    // by the module's own parser, so that a misread file shows.
    KeyBinding keys[role_count];
    bool shuffle;
    bool shuffle_order;
    int folder_size;
    long advances;
    long frames;
};

const Config configs[] = {
    // Keys of the player's own, with modifiers.
    {"own_keys",
     "key_next Ctrl+F6\r\nkey_previous F7\r\nkey_shuffle 0x78\r\n"
     "key_title Ctrl+Shift+Alt+F11\r\n",
     {{VK_F6, key_modifier_ctrl},
      {VK_F7, 0},
      {VK_F9, 0},
      {VK_F11, key_modifier_ctrl | key_modifier_shift | key_modifier_alt}},
     false,
     false,
     1000,
     50000,
     50000},
    // A folder small enough that rounds come to their end many times between
    // list builds.
    {"shuffle_order",
     "shuffle 1\r\nshuffle_order 1\r\n",
     {{VK_F5, 0}, {VK_F4, 0}, {VK_F3, 0}, {0, 0}},
     true,
     true,
     120,
     60000,
     60000},
};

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

// What a check needs of the configuration to be reached at all.
enum class Needs { nothing, rounds, title_key };

struct Check {
    const char* what;
    Needs needs = Needs::nothing;
    long long runs = 0;
    long long failures = 0;
    char first[240] = {};
};

enum CheckId {
    index_in_range,
    index_as_predicted,
    frame_keeps_index,
    title_terminated,
    title_as_predicted,
    countdown_as_predicted,
    banner_gives_way,
    tune_in_shown,
    title_key_shows,
    frame_routine_once,
    key_queries_as_predicted,
    skips_as_predicted,
    skip_position,
    draw_unplayed,
    round_start_not_last,
    history_step_back,
    history_oldest_again,
    history_replay,
    list_build_runs_host,
    host_list_is_folder,
    build_allocations,
    module_allocates_nothing_between_builds,
    heap_flat_between_builds,
    no_fault,
    check_count
};

Check checks[check_count] = {
    {"the index after an advance is below the track count"},
    {"the index after an advance is the one the rules give"},
    {"a frame leaves the index alone"},
    {"the title buffer holds a zero unit within its 90 units"},
    {"the title buffer holds what the rules give, in the game's font"},
    {"the countdown is 60 when a title shows, else left alone"},
    {"the banner gives way to the title on its 60th active frame"},
    {"a frame after the host changed the track shows its title"},
    {"the title key shows the current title again", Needs::title_key},
    {"a frame runs the host's per-frame routine once"},
    {"a frame queries no key: the keys come from the game's window"},
    {"a frame skips exactly when the next or previous key acts"},
    {"a skip moves the playing stream to 100 units before its end"},
    {"a shuffled draw is a track not yet played in its round", Needs::rounds},
    {"a new round does not start with the track that just played", Needs::rounds},
    {"a step back plays the history entry before the current one", Needs::rounds},
    {"a step back from the oldest of 64 entries plays it again", Needs::rounds},
    {"after steps back the advances replay the history forward", Needs::rounds},
    {"a list build runs the host's list-building routine once"},
    {"the rebuilt host list holds the folder's tracks"},
    {"a list build frees the last records and keeps one a track (and the round)"},
    {"the module allocates nothing between list builds"},
    {"the process heaps do not grow between list builds"},
    {"the module never faults"},
};

const Config* config = nullptr;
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

// Failure messages are read on a UTF-8 terminal; the title buffer holds
// UTF-16.
struct Utf8 {
    char text[400];
};
Utf8 utf8(const wchar_t* units, std::size_t count) {
    Utf8 out = {};
    WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(count), out.text, sizeof out.text - 1,
                        nullptr, nullptr);
    return out;
}
Utf8 utf8(const std::uint16_t* units) {
    std::size_t count = 0;
    while (count < title_units && units[count] != 0)
        ++count;
    return utf8(reinterpret_cast<const wchar_t*>(units), count);
}

int print_verdict() {
    int passed = 0;
    int failed = 0;
    for (const Check& c : checks) {
        if ((c.needs == Needs::rounds && !config->shuffle_order) ||
            (c.needs == Needs::title_key && config->keys[title_key].key == 0))
            continue;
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

// The module's clock: a frame comes 17 ms after the one before, or now and
// then late, after a gap the module's rules know.
DWORD module_ms = 0;
DWORD WINAPI soak_tick_count() {
    return module_ms;
}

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
    real_malloc = reinterpret_cast<Malloc>(standin::redirect_import(
        module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&counting_malloc)));
    real_calloc = reinterpret_cast<Calloc>(standin::redirect_import(
        module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&counting_calloc)));
    real_realloc = reinterpret_cast<Realloc>(standin::redirect_import(
        module, "msvcrt.dll", "realloc", reinterpret_cast<void*>(&counting_realloc)));
    real_free = reinterpret_cast<Free>(standin::redirect_import(
        module, "msvcrt.dll", "free", reinterpret_cast<void*>(&counting_free)));
    real_key_state = reinterpret_cast<KeyState>(standin::redirect_import(
        module, "user32.dll", "GetAsyncKeyState", reinterpret_cast<void*>(&counting_key_state)));
    standin::redirect_import(module, "kernel32.dll", "GetTickCount",
                             reinterpret_cast<void*>(&soak_tick_count));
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
// names take the accented words only where that is the ANSI code page. "_"
// and "~" are ASCII that the game's font draws otherwise.
const char* const plain_words[] = {"Harbour", "Lights", "Neon",   "Drive",  "Velvet",
                                   "Storm",   "Paper",  "Moon",   "Rust",   "Glass",
                                   "Echo",    "Sunday", "Static", "Orchid", "Delta",
                                   "Night",   "Road",   "Blue",   "Lo_Fi",  "Drum~Bass"};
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
    std::string body = standin::mp3_frame_header;
    body.resize(128 + random.below(1024), '\xFF');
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

using Title = std::array<std::uint16_t, title_units>;

// The title the module's rules give for a file: "artist - title" from a tag
// in the last 128 bytes (magic in any letter case), else the file name; in
// UTF-16 through the ANSI code page, then in the codes of the game's font.
// That last step is the core's own mapping: its rules are tested on their
// own, and a table here would be a second copy of the font's.
Title expected_title(const TrackFile& track) {
    std::string text = track.name;
    if (track.bytes.size() >= 128) {
        const char* block = track.bytes.data() + track.bytes.size() - 128;
        if ((block[0] | 0x20) == 't' && (block[1] | 0x20) == 'a' && (block[2] | 0x20) == 'g')
            text = field_text(block + 33) + " - " + field_text(block + 3);
    }
    wchar_t wide[512];
    const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 512);
    std::uint16_t out[title_units];
    map_to_game_font(reinterpret_cast<const std::uint16_t*>(wide),
                     static_cast<std::size_t>(units > 0 ? units - 1 : 0), out);
    Title title;
    std::memcpy(title.data(), out, sizeof out);
    return title;
}

// What the host's model of the game's audio library takes for a stream.
bool host_takes(const std::string& bytes) {
    return standin::stream_length_of(bytes).has_value();
}

class Folder {
public:
    Folder(const standin::WorkDir& dir, Random& random, int files) : dir_(dir), random_(random) {
        ascii_names_ = GetACP() != 1252;
        for (int i = 0; i < files; ++i)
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
    const Title* title_of(std::string_view name) const {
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
    std::map<std::string, Title, std::less<>> titles_;
};

// --- The model of the module ------------------------------------------------

constexpr std::uint32_t no_track = 0xFFFFFFFF;

// The shuffle rounds and their history. The draws themselves cannot be
// predicted (the order is seeded from the clock at start-up), so a draw is
// taken as the module made it and checked against the round; every step
// through the history is predicted exactly.
class Rounds {
public:
    Rounds() { history_.reserve(history_length); }

    void reset(std::uint32_t count) {
        count_ = count;
        played_.assign(count, false);
        played_count_ = 0;
        history_.clear();
        cursor_ = 0;
        step_back_ = false;
    }

    // A track the module is told of each time it may have started: after
    // every advance and on every active frame. Only one that the history
    // does not have as playing has started (an advance in order, a tune-in,
    // the track at the index after a rebuild).
    void note(std::uint32_t count, std::uint32_t track) {
        if (count != count_)
            reset(count);
        if (!history_.empty() && history_[cursor_] == track)
            return;
        step_back_ = false;
        if (track >= count)
            return;
        record(track);
        mark(track);
    }

    // Shuffle switched on: a new round, with the playing track in it.
    void restart(std::uint32_t count, std::uint32_t current) {
        if (count != count_)
            reset(count);
        start_round();
        if (current < count)
            mark(current);
    }

    void ask_step_back() { step_back_ = true; }

    enum class Way { back, back_at_oldest, replay, draw };
    struct Next {
        Way way;
        std::uint32_t track; // not for a draw
    };
    // What follows current: a step through the history, or a draw. A current
    // track the history does not end with (the host moved by itself) has
    // started first.
    Next next(std::uint32_t count, std::uint32_t current) {
        if (count != count_)
            reset(count);
        if (current < count && (history_.empty() || history_[cursor_] != current)) {
            record(current);
            mark(current);
        }
        if (step_back_) {
            step_back_ = false;
            if (!history_.empty()) {
                const bool oldest = cursor_ == 0 && history_.size() == history_length;
                if (cursor_ > 0)
                    --cursor_;
                return {oldest ? Way::back_at_oldest : Way::back, history_[cursor_]};
            }
        }
        if (!history_.empty() && cursor_ + 1 < history_.size())
            return {Way::replay, history_[++cursor_]};
        return {Way::draw, 0};
    }

    struct Draw {
        bool unplayed;
        bool starts_round;
        bool repeats_last; // a new round that starts with the track that just played
    };
    Draw take_draw(std::uint32_t track) {
        Draw draw{};
        const std::uint32_t last = history_.empty() ? count_ : history_[cursor_];
        if (played_count_ == count_) {
            draw.starts_round = true;
            draw.repeats_last = count_ > 1 && track == last;
            start_round();
        }
        draw.unplayed = track < count_ && !played_[track];
        if (track < count_)
            mark(track);
        record(track);
        ++draws;
        rounds += draw.starts_round;
        return draw;
    }

    std::uint32_t depth() const {
        return static_cast<std::uint32_t>(history_.size()) - cursor_ - 1;
    }

    long long draws = 0, rounds = 0;

private:
    void start_round() {
        std::fill(played_.begin(), played_.end(), false);
        played_count_ = 0;
    }

    // A full round makes the track the first of the next one.
    void mark(std::uint32_t track) {
        if (played_count_ == count_)
            start_round();
        if (!played_[track]) {
            played_[track] = true;
            ++played_count_;
        }
    }

    // The tracks a step back had left ahead are dropped.
    void record(std::uint32_t track) {
        if (!history_.empty())
            history_.resize(cursor_ + 1);
        if (history_.size() == history_length)
            history_.erase(history_.begin());
        history_.push_back(track);
        cursor_ = static_cast<std::uint32_t>(history_.size()) - 1;
    }

    std::uint32_t count_ = 0;
    std::vector<bool> played_;
    std::uint32_t played_count_ = 0;
    std::vector<std::uint32_t> history_;
    std::uint32_t cursor_ = 0;
    bool step_back_ = false;
};

// What the module's rules make of advances, frames and list builds. It takes
// the count and the index from the host before every step, so a wrong index
// fails one step, not every later one.
class Model {
public:
    explicit Model(const Config& c) : shuffle(c.shuffle), config_(c) {}

    bool shuffle;
    bool pressed[role_count] = {}; // since the module last asked for the key
    bool held[modifier_count] = {};

    enum class Way { forward, back, random, history_back, history_oldest, history_replay, draw };
    struct Advance {
        Way way;
        std::uint32_t index; // not for a draw
    };

    Advance advance(std::uint32_t count, std::uint32_t current) {
        if (config_.shuffle_order && shuffle) {
            const Rounds::Next next = rounds.next(count, current);
            switch (next.way) {
            case Rounds::Way::back:
                return {Way::history_back, next.track};
            case Rounds::Way::back_at_oldest:
                return {Way::history_oldest, next.track};
            case Rounds::Way::replay:
                return {Way::history_replay, next.track};
            case Rounds::Way::draw:
                break;
            }
            return {Way::draw, 0};
        }
        Advance chosen;
        if (shuffle) {
            random_state_ = random_state_ * 214013u + 2531011u;
            chosen = {Way::random, ((random_state_ >> 16) & 0x7FFFu) % count};
        } else if (previous_pending_) {
            previous_pending_ = false;
            chosen = {Way::back, current == 0 ? count - 1 : current - 1};
        } else {
            chosen = {Way::forward, current == count - 1 ? 0 : current + 1};
        }
        // An index left past the end by a shorter list finds no track.
        if (chosen.index >= count)
            chosen.index = 0;
        if (config_.shuffle_order)
            rounds.note(count, chosen.index);
        return chosen;
    }

    // Every advance shows its track.
    void advanced(std::uint32_t index) {
        shown_ = index;
        banner_ = Banner::done;
    }

    enum class Shows { nothing, banner, banner_ends, followed, title_key };
    struct Frame {
        bool skips = false;
        Shows shows = Shows::nothing; // each restarts the countdown
    };

    // late: the frame comes more than 250 ms after the one before.
    Frame frame(bool active, bool late, std::uint32_t count, std::uint32_t current) {
        Frame frame;
        if (!active || late) {
            looking_only_ = true;
            pending_ = 0;
        }
        if (!active)
            return frame;
        poll(frame, count, current);
        follow(frame, count, current);
        return frame;
    }

    void rebuilt(std::uint32_t count) {
        shown_ = no_track;
        if (config_.shuffle_order)
            rounds.reset(count);
    }

    Rounds rounds;
    long long key_actions[role_count] = {};

private:
    enum class Banner { waiting, showing, done };

    bool looking_only_ = true;
    unsigned pending_ = 0; // actions pressed and not yet taken, a bit a role

    // A press (every press here is a tap between two frames) counts unless
    // the frame only looks: the first one after the player was away, or a
    // late one. Of the bindings the modifiers held allow, the one naming the
    // most acts, and of the actions pressed the first acts now, the others
    // in the frames after.
    void poll(Frame& frame, std::uint32_t count, std::uint32_t current) {
        const bool acting = !looking_only_;
        looking_only_ = false;
        bool any_press = false;
        bool pressed_now[role_count] = {};
        for (int role = 0; role < role_count; ++role) {
            if (config_.keys[role].key == 0)
                continue;
            pressed_now[role] = pressed[role] && acting;
            any_press = any_press || pressed_now[role];
            pressed[role] = false;
        }
        if (any_press) {
            std::uint8_t held_bits = 0;
            for (int m = 0; m < modifier_count; ++m)
                held_bits |= held[m] ? modifier_bits[m] : 0;
            for (int role = 0; role < role_count; ++role) {
                if (pressed_now[role] && (config_.keys[role].modifiers & ~held_bits) == 0)
                    pending_ |= 1u << role;
            }
        }
        for (int role = 0; role < role_count; ++role) {
            if ((pending_ >> role & 1) == 0)
                continue;
            pending_ &= ~(1u << role);
            ++key_actions[role];
            act(static_cast<KeyRole>(role), frame, count, current);
            return;
        }
    }

    void act(KeyRole role, Frame& frame, std::uint32_t count, std::uint32_t current) {
        switch (role) {
        case previous_key:
            if (config_.shuffle_order && shuffle)
                rounds.ask_step_back();
            else
                previous_pending_ = true;
            [[fallthrough]];
        case next_key:
            frame.skips = true;
            break;
        case shuffle_key:
            shuffle = !shuffle;
            if (shuffle && config_.shuffle_order)
                rounds.restart(count, current);
            break;
        case title_key:
            if (show(count, current))
                frame.shows = Shows::title_key;
            break;
        case role_count:
            break;
        }
    }

    void follow(Frame& frame, std::uint32_t count, std::uint32_t current) {
        if (count == 0)
            return;
        if (config_.shuffle_order)
            rounds.note(count, current);
        switch (banner_) {
        case Banner::waiting:
            banner_ = Banner::showing;
            banner_frames_left_ = countdown_start;
            frame.shows = Shows::banner;
            return;
        case Banner::showing:
            if (--banner_frames_left_ > 0)
                return;
            shown_ = no_track;
            break;
        case Banner::done:
            break;
        }
        if (current == shown_)
            return;
        const bool banner_ends = banner_ == Banner::showing;
        if (show(count, current)) {
            frame.shows = banner_ends ? Shows::banner_ends : Shows::followed;
        } else {
            shown_ = current;
            banner_ = Banner::done;
        }
    }

    bool show(std::uint32_t count, std::uint32_t index) {
        if (index >= count)
            return false;
        shown_ = index;
        banner_ = Banner::done;
        return true;
    }

    const Config& config_;
    bool previous_pending_ = false;
    std::uint32_t random_state_ = 1;
    Banner banner_ = Banner::waiting;
    int banner_frames_left_ = 0;
    std::uint32_t shown_ = no_track;
};

// --- The run ----------------------------------------------------------------

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* way_name(Model::Way way) {
    switch (way) {
    case Model::Way::forward:
        return "in order";
    case Model::Way::back:
        return "one back";
    case Model::Way::random:
        return "shuffled";
    case Model::Way::history_back:
    case Model::Way::history_oldest:
        return "back in the history";
    case Model::Way::history_replay:
        return "forward in the history";
    case Model::Way::draw:
        break;
    }
    return "drawn";
}

class Soak {
public:
    Soak(const standin::WorkDir& dir, Random& random, const Config& c)
        : config_(c), folder_(dir, random, c.folder_size), random_(random), model_(c) {
        for (int role = 0; role < role_count; ++role) {
            if (c.keys[role].key != 0)
                bound_[bound_count_++] = static_cast<KeyRole>(role);
        }
    }

    void run() {
        warm_up_stream_logs();
        // What start-up left in the title buffer (its banner) stays until the
        // first title shows.
        std::memcpy(screen_.data(), reinterpret_cast<const void*>(host::title_buffer),
                    sizeof screen_);
        rebuild(false);
        long long next_build = 2000 + random_.below(6000);
        const auto start = Clock::now();
        // The game's first minute: a few frames before the player comes to
        // the MP3 station, then listening without a key for longer than the
        // banner's showing.
        for (int i = 0; i < 5; ++i)
            frame(false);
        tune_in();
        for (int i = 0; i < 2 * countdown_start; ++i)
            frame(false);
        while (advances_ < config_.advances || frames_ < config_.frames) {
            if (step >= next_build) {
                end_stretch();
                rebuild(random_.percent(60));
                next_build = step + 2000 + random_.below(6000);
            }
            if (listening_ > 0) {
                --listening_;
                frame(true);
                continue;
            }
            if (random_.one_in(1500)) {
                step_back_spree();
                continue;
            }
            const long advances_left = std::max(0L, config_.advances - advances_);
            const long frames_left = std::max(0L, config_.frames - frames_);
            if (random_.below(static_cast<std::uint32_t>(advances_left + frames_left)) <
                static_cast<std::uint32_t>(advances_left))
                advance();
            else
                frame(true);
        }
        end_stretch();
        loop_seconds_ = seconds_since(start);
    }

    void print_figures() const {
        std::printf("  %ld advances: %lld in order, %lld one back, %lld shuffled\n", advances_,
                    ways_[0], ways_[1], ways_[2]);
        if (config_.shuffle_order)
            std::printf("    with rounds: %lld drawn (%lld rounds begun), %lld back and %lld "
                        "forward in the history (%lld at its oldest, %u deep at most)\n",
                        ways_[6], model_.rounds.rounds, ways_[3] + ways_[4], ways_[5], ways_[4],
                        deepest_walk_);
        std::printf("  %ld frames, %lld with the player off, %lld late; %lld tune-ins, %lld index "
                    "writes (%lld past the list), %lld titles shown by a frame, %d step-back "
                    "sprees\n",
                    frames_, inactive_frames_, late_frames_, tune_ins_, index_writes_,
                    past_list_writes_, frame_titles_, sprees_);
        std::printf("  key presses:");
        for (int role = 0; role < role_count; ++role) {
            if (config_.keys[role].key != 0)
                std::printf(" %s %lld (%lld acted)", role_names[role], presses_[role],
                            model_.key_actions[role]);
        }
        std::printf(", %.1f us a press; %lld modifier changes\n",
                    press_seconds_ / static_cast<double>(presses_total()) * 1e6, modifier_changes_);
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
    long long presses_total() const {
        long long total = 0;
        for (long long presses : presses_)
            total += presses;
        return total;
    }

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
        standin::free_host_list();
        const auto start = Clock::now();
        standin::call_site(host::list_build_call_site);
        build_seconds_ += seconds_since(start);
        const long long heap_after = heap_bytes_in_use();
        ++builds_;

        const std::uint32_t count = host::at<std::uint32_t>(host::track_count);
        model_.rebuilt(count);
        check(list_build_runs_host, standin::list_building_log().runs == host_runs + 1,
              "the routine ran %d times", standin::list_building_log().runs - host_runs);
        check(host_list_is_folder,
              folder_.holds_exactly(host::at<host::TrackRecord*>(host::track_list_head), count),
              "count %u, folder %zu", count, folder_.size());
        // The round's arrays are made anew for another number of tracks. The
        // answer to the game's folder walk takes its room at the first
        // build, and gives back within each build what else its walk took.
        const bool new_round = config_.shuffle_order && count != round_room_;
        const long long calls = module_heap.calls - module_before.calls;
        const long long frees = module_heap.frees - module_before.frees;
        // The records of the build before are freed: the module holds one
        // build's records at most.
        const long long kept_due = static_cast<long long>(count) - records_held_ +
                                   (new_round && round_room_ == 0 ? 1 : 0) + (builds_ == 1 ? 1 : 0);
        const long long frees_due = records_held_ + (new_round && round_room_ != 0 ? 1 : 0);
        check(build_allocations, calls - frees == kept_due && frees >= frees_due,
              "%lld allocations and %lld frees for %u tracks, the rules keep %lld and free %lld",
              calls, frees, count, kept_due, frees_due);
        if (config_.shuffle_order)
            round_room_ = count;
        if (count > 0)
            records_held_ = count;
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

    // The title the module shows for the track at index of the host list.
    Title title_at(std::uint32_t index) const {
        const host::TrackRecord* track = host::at<host::TrackRecord*>(host::track_list_head);
        for (std::uint32_t i = 0; i < index && track != nullptr; ++i)
            track = track->next;
        const Title* title = track != nullptr ? folder_.title_of(track->name) : nullptr;
        return title != nullptr ? *title : Title{};
    }

    bool check_title() {
        const auto* buffer = reinterpret_cast<const std::uint16_t*>(host::title_buffer);
        std::size_t length = 0;
        while (length < title_units && buffer[length] != 0)
            ++length;
        if (!check(title_terminated, length < title_units, "no zero unit among %zu", title_units))
            return false;
        if (std::memcmp(buffer, screen_.data(), sizeof screen_) == 0) {
            pass(title_as_predicted);
            return true;
        }
        return check(title_as_predicted, false, "the buffer shows \"%s\", the rules give \"%s\"",
                     utf8(buffer).text, utf8(screen_.data()).text);
    }

    // The host's countdown as some frames of showing left it.
    std::uint8_t run_down_countdown() {
        const auto left = static_cast<std::uint8_t>(random_.below(countdown_start));
        host::at<std::uint8_t>(host::display_countdown) = left;
        return left;
    }

    void advance() {
        ++step;
        step_action = "advance";
        ++advances_;
        const std::uint32_t count = host::at<std::uint32_t>(host::track_count);
        const std::uint32_t& index = host::at<std::uint32_t>(host::current_track_index);
        const Model::Advance expected = model_.advance(count, index);
        run_down_countdown();

        standin::call_site(host::advance_site);

        const std::uint32_t got = index;
        ++ways_[static_cast<int>(expected.way)];
        check(index_in_range, got < count, "index %u of %u tracks", got, count);
        switch (expected.way) {
        case Model::Way::forward:
        case Model::Way::back:
        case Model::Way::random:
            check(index_as_predicted, got == expected.index, "index %u, the rules give %u (%s)",
                  got, expected.index, way_name(expected.way));
            break;
        case Model::Way::history_back:
            check(history_step_back, got == expected.index, "index %u, the history gives %u", got,
                  expected.index);
            deepest_walk_ = std::max(deepest_walk_, model_.rounds.depth());
            break;
        case Model::Way::history_oldest:
            check(history_oldest_again, got == expected.index, "index %u, the oldest entry is %u",
                  got, expected.index);
            deepest_walk_ = std::max(deepest_walk_, model_.rounds.depth());
            break;
        case Model::Way::history_replay:
            check(history_replay, got == expected.index, "index %u, the history gives %u", got,
                  expected.index);
            break;
        case Model::Way::draw: {
            const Rounds::Draw draw = model_.rounds.take_draw(got);
            check(draw_unplayed, draw.unplayed, "track %u had played in this round of %u tracks",
                  got, count);
            if (draw.starts_round)
                check(round_start_not_last, !draw.repeats_last,
                      "the round starts with track %u, which just played", got);
            break;
        }
        }
        model_.advanced(got);
        check(countdown_as_predicted,
              host::at<std::uint8_t>(host::display_countdown) == countdown_start, "countdown %u",
              host::at<std::uint8_t>(host::display_countdown));
        screen_ = title_at(got);
        check_title();
    }

    void frame(bool play_along) {
        ++step;
        step_action = "frame";
        ++frames_;
        if (play_along)
            play_a_little();
        // The host's flag is any non-zero byte while the player listens.
        const std::uint8_t active_values[] = {1, 0x80, 0xFF};
        host::at<std::uint8_t>(host::player_active) =
            player_active_ ? active_values[random_.below(3)] : 0;
        if (!player_active_)
            ++inactive_frames_;
        // The game's menu or a loading screen held its frames back.
        const bool late = play_along && random_.one_in(300);
        module_ms += late ? 251 + random_.below(5000) : 17;
        late_frames_ += late;

        const std::uint32_t count = host::at<std::uint32_t>(host::track_count);
        const std::uint32_t index = host::at<std::uint32_t>(host::current_track_index);
        const Model::Frame expected = model_.frame(player_active_, late, count, index);
        const std::uint8_t countdown = run_down_countdown();
        const int frame_runs = standin::per_frame_log().runs;
        const long long queries_before = key_queries;

        standin::dispatch_messages();
        standin::call_site(host::frame_call_site);

        check(frame_routine_once, standin::per_frame_log().runs == frame_runs + 1,
              "the routine ran %d times", standin::per_frame_log().runs - frame_runs);
        check(key_queries_as_predicted, key_queries == queries_before, "%lld key queries",
              key_queries - queries_before);
        check_skip(expected.skips);
        const std::uint32_t index_after = host::at<std::uint32_t>(host::current_track_index);
        check(frame_keeps_index, index_after == index, "index %u became %u", index, index_after);

        const bool shows = expected.shows != Model::Shows::nothing;
        const std::uint8_t countdown_due = shows ? countdown_start : countdown;
        const std::uint8_t countdown_after = host::at<std::uint8_t>(host::display_countdown);
        const bool countdown_ok =
            check(countdown_as_predicted, countdown_after == countdown_due,
                  "countdown %u, the rules give %u", countdown_after, countdown_due);
        if (shows && expected.shows != Model::Shows::banner) {
            screen_ = title_at(index);
            ++frame_titles_;
        }
        const bool title_ok = check_title();
        const CheckId shown_as[] = {no_fault, no_fault, banner_gives_way, tune_in_shown,
                                    title_key_shows};
        const CheckId why = shown_as[static_cast<int>(expected.shows)];
        if (why != no_fault)
            check(why, title_ok && countdown_ok, "index %u: the title or the countdown is wrong",
                  index);
    }

    void check_skip(bool skips) {
        const std::size_t moves = standin::stream_positions().size();
        const std::size_t asked = standin::stream_queries().size();
        const std::size_t due = skips ? 1 : 0;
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

    // What the player and the game do around one frame: leave the station
    // and come back to it, hold and let go of modifiers, press keys; the
    // playing stream's length changes with the track.
    void play_a_little() {
        if (player_active_) {
            if (random_.one_in(400)) {
                standin::tune_away();
                player_active_ = false;
            } else if (random_.one_in(250)) {
                // Away to another station and back within a frame.
                tune_in();
            } else if (random_.one_in(1000)) {
                // The index moved by another hand, now and then past the list.
                const std::uint32_t count = host::at<std::uint32_t>(host::track_count);
                const std::uint32_t index =
                    random_.percent(30) ? count + random_.below(3) : random_.below(count);
                host::at<std::uint32_t>(host::current_track_index) = index;
                ++index_writes_;
                past_list_writes_ += index >= count;
            }
        } else if (random_.one_in(80)) {
            tune_in();
            listening_ = random_.below(120);
        }
        if (random_.one_in(8)) {
            const int modifier = static_cast<int>(random_.below(modifier_count));
            hold(modifier, !model_.held[modifier]);
        }
        if (random_.one_in(100)) {
            const std::int32_t lengths[] = {5000, 100, 99, 0, 250000};
            stream_length_ = random_.percent(50) ? lengths[random_.below(5)]
                                                 : static_cast<std::int32_t>(random_.below(400000));
            standin::set_stream_length(stream_length_);
        }
        if (random_.percent(15)) {
            press(bound_[random_.below(bound_count_)]);
            if (random_.one_in(15))
                press(bound_[random_.below(bound_count_)]);
        }
    }

    // The virtual stream has run on, or starts afresh, when the player tunes in.
    void tune_in() {
        if (random_.percent(50))
            standin::pass_time(random_.below(900000));
        else
            standin::set_virtual_position(random_.next() >> 24);
        if (standin::tune_in()) {
            player_active_ = true;
            ++tune_ins_;
        }
    }

    // The player goes back through what played: the previous key and the end
    // of the track it skips, again and again; with shuffle rounds mostly with
    // shuffle on, so that the steps go back through the history.
    void step_back_spree() {
        ++sprees_;
        const std::uint32_t steps = 1 + random_.below(80);
        if (config_.shuffle_order && !model_.shuffle && random_.percent(70)) {
            tune_in_unless_listening();
            press_with_modifiers(shuffle_key);
            frame(false);
        }
        for (std::uint32_t i = 0; i < steps; ++i) {
            tune_in_unless_listening();
            press_with_modifiers(previous_key);
            frame(false);
            advance();
        }
    }

    void tune_in_unless_listening() {
        if (!player_active_)
            tune_in();
    }

    void press_with_modifiers(KeyRole role) {
        for (int m = 0; m < modifier_count; ++m) {
            const bool needed = (config_.keys[role].modifiers & modifier_bits[m]) != 0;
            if (needed && !model_.held[m])
                hold(m, true);
        }
        press(role);
    }

    void press(KeyRole role) {
        const auto start = Clock::now();
        standin::press_key(config_.keys[role].key);
        press_seconds_ += seconds_since(start);
        model_.pressed[role] = true;
        ++presses_[role];
    }

    void hold(int modifier, bool down) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = modifier_keys[modifier];
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        SendInput(1, &input, sizeof input);
        model_.held[modifier] = down;
        ++modifier_changes_;
    }

    const Config& config_;
    Folder folder_;
    Random& random_;
    Model model_;
    KeyRole bound_[role_count] = {};
    std::uint32_t bound_count_ = 0;
    bool player_active_ = false;
    long listening_ = 0; // frames before the next track can end
    std::int32_t stream_length_ = 5000;
    Title screen_ = {}; // what the title buffer holds by the rules
    std::uint32_t round_room_ = 0;
    long long records_held_ = 0;

    long advances_ = 0, frames_ = 0;
    long long ways_[7] = {};
    std::uint32_t deepest_walk_ = 0;
    long long presses_[role_count] = {};
    long long modifier_changes_ = 0, inactive_frames_ = 0, late_frames_ = 0, tune_ins_ = 0,
              frame_titles_ = 0;
    long long index_writes_ = 0, past_list_writes_ = 0;
    int sprees_ = 0;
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

const Config* find_config(const char* name) {
    for (const Config& c : configs) {
        if (std::strcmp(c.name, name) == 0)
            return &c;
    }
    return nullptr;
}

} // namespace

// soak <module> <configuration> [seed]
int main(int argc, char** argv) {
    SetUnhandledExceptionFilter(&report_fault);
    if (argc < 3 || (config = find_config(argv[2])) == nullptr) {
        std::printf("usage: soak <module> own_keys|shuffle_order [seed]\n");
        return 2;
    }
    standin::set_module_path(argv[1]);
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 0) : default_seed;
    std::printf("soak of %s in the stand-in host, %s, seed 0x%llX, code page %u\n",
                standin::module_path().c_str(), config->name, static_cast<unsigned long long>(seed),
                GetACP());
    std::fflush(stdout);

    standin::install();
    standin::WorkDir dir;
    dir.write_file("tunebridge.cfg", config->settings_file);
    Random random(seed);

    const auto folder_start = Clock::now();
    Soak soak(dir, random, *config);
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
    std::printf("  folder of %d files written in %.1f s\n", config->folder_size, folder_seconds);
    soak.print_figures();
    std::printf("checks:\n");
    return print_verdict();
}
