#include "library/library_cache.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "catalogue/replay_gain.h"
#include "library/cache_file.h"
#include "library/cache_log_text.h"
#include "library/volume_level.h"
#include "log/log.h"
#include "settings/settings.h"
#include "writer/file_writer.h"

namespace {

constexpr wchar_t cache_name[] = L"tunebridge.cache";
constexpr wchar_t temporary_suffix[] = L".new";
// Read by the file writer's thread once a cache was handed to it.
wchar_t cache_path[MAX_PATH];
wchar_t temporary_path[MAX_PATH + sizeof temporary_suffix / sizeof *temporary_suffix];
bool loaded_once = false;

// A cache a build made, kept as the next build's cache and written by the
// file writer's thread from the same bytes: the last of the two to let go
// of it frees it. Megabytes: the writer's three buffers would hold three
// copies.
struct SharedCache {
    std::uint8_t* bytes;
    std::size_t size;
    volatile LONG holders;
    // Handed to the writer's thread: the counts line could not tell how its
    // write went.
    bool in_background;
};

void let_go(SharedCache* shared) {
    if (shared != nullptr && __atomic_sub_fetch(&shared->holders, 1, __ATOMIC_ACQ_REL) == 0) {
        std::free(shared->bytes);
        std::free(shared);
    }
}

// The cache the build answers from: a whole file's bytes, checked; shared
// with the writer when a build made it.
std::uint8_t* current = nullptr;
std::size_t current_size = 0;
SharedCache* current_shared = nullptr;

// The latest cache handed to the writer and not yet taken: its thread takes
// it by exchange, the game's thread lets go of one that a newer replaced.
SharedCache* volatile handed_cache = nullptr;
int cache_output = -1;
// The writer's: the cache it writes, kept for the tries again.
SharedCache* writing_cache = nullptr;
bool write_failure_logged = false;
// How the last write went, for a hand-over that wrote at once.
bool last_write_done = false;

// The records of the current cache by path: open addressing over their
// offsets (plus one; 0 is an empty slot).
struct IndexSlot {
    std::uint32_t hash;
    std::uint32_t offset;
};
IndexSlot* index_slots = nullptr;
std::size_t index_room = 0; // a power of two
std::uint32_t index_records = 0;

enum class Kind : std::uint8_t { none, hit, hit_refused, miss_waiting, miss, miss_refused };
struct Answer {
    Kind kind;
    bool shortcut;
    bool state_known;
    FileState state;
    TargetState target;
    std::uint32_t length_ms;
    std::uint32_t offset; // of a hit's record in current
};
Answer* answers = nullptr;
std::size_t answer_room = 0;
std::uint32_t answer_count = 0;

// The build's state.
bool streams_answered = false;
bool in_use = false;
std::uint16_t folder_units[MAX_PATH];
std::size_t folder_length = 0;
const char* game_folder = nullptr; // ANSI, as the game joins its paths
CacheWriter writer{};
CacheBuildLog build_log{};
std::uint32_t copied = 0; // records of the current cache taken into the new one

// The entry the walk handed over last.
bool handed_valid = false;
std::uint32_t handed_index = 0;
char handed_name[walk_path_most + 1];
std::size_t handed_length = 0;
bool handed_known = false;
FileState handed_state{};
// The miss whose length the audio library gives next.
bool waiting = false;
std::uint32_t waiting_index = 0;

std::uint32_t fnv1a(const char* bytes, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<std::uint8_t>(bytes[i])) * 16777619u;
    return hash;
}

void drop_current() {
    if (current_shared != nullptr)
        let_go(current_shared);
    else
        std::free(current);
    current_shared = nullptr;
    current = nullptr;
    current_size = 0;
}

// Opens the current cache for this build's folder; false (with a reason for
// the log) when it cannot be used.
bool open_current(CacheReader& reader, CacheVerdict& verdict) {
    verdict = open_cache(current, current_size, folder_units, folder_length, reader);
    return verdict == CacheVerdict::usable;
}

void build_index() {
    index_records = 0;
    CacheReader reader;
    CacheVerdict verdict;
    if (current == nullptr || !open_current(reader, verdict))
        return;
    std::size_t room = 16;
    while (room < 2 * static_cast<std::size_t>(reader.left))
        room *= 2;
    if (room > index_room) {
        std::free(index_slots);
        index_slots = static_cast<IndexSlot*>(std::malloc(room * sizeof(IndexSlot)));
        index_room = index_slots != nullptr ? room : 0;
        if (index_slots == nullptr)
            return;
    }
    std::memset(index_slots, 0, index_room * sizeof(IndexSlot));
    CacheRecord record;
    while (next_cache_record(reader, record)) {
        const std::uint32_t hash = fnv1a(record.path.units, record.path.length);
        std::size_t at = hash & (index_room - 1);
        while (index_slots[at].offset != 0)
            at = (at + 1) & (index_room - 1);
        index_slots[at] = {hash, static_cast<std::uint32_t>(record.bytes - current) + 1};
        ++index_records;
    }
}

// The record at offset of the current cache, checked again as it is read.
bool record_at(std::uint32_t offset, CacheRecord& record) {
    CacheReader reader{current + offset, current + current_size - 4, 1, false};
    return next_cache_record(reader, record);
}

bool find_record(const char* name, std::size_t length, std::uint32_t& offset, CacheRecord& record) {
    if (index_records == 0)
        return false;
    const std::uint32_t hash = fnv1a(name, length);
    for (std::size_t at = hash & (index_room - 1); index_slots[at].offset != 0;
         at = (at + 1) & (index_room - 1)) {
        const IndexSlot& slot = index_slots[at];
        if (slot.hash != hash || !record_at(slot.offset - 1, record))
            continue;
        if (record.path.length == length && std::memcmp(record.path.units, name, length) == 0) {
            offset = slot.offset - 1;
            return true;
        }
    }
    return false;
}

bool answer_room_for(std::uint32_t index) {
    if (index < answer_room)
        return true;
    std::size_t room = answer_room < 256 ? 256 : answer_room;
    while (room <= index)
        room *= 2;
    auto* grown = static_cast<Answer*>(std::realloc(answers, room * sizeof(Answer)));
    if (grown == nullptr)
        return false;
    std::memset(grown + answer_room, 0, (room - answer_room) * sizeof(Answer));
    answers = grown;
    answer_room = room;
    return true;
}

std::size_t wide_of(const char* text, wchar_t* out, std::size_t room) {
    const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, out, static_cast<int>(room));
    return units > 0 ? static_cast<std::size_t>(units - 1) : 0;
}

// A shortcut's target's size and write time, asked without opening it.
bool target_state(const char* path, TargetState& out) {
    wchar_t wide[MAX_PATH];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (wide_of(path, wide, MAX_PATH) == 0 ||
        !GetFileAttributesExW(wide, GetFileExInfoStandard, &data))
        return false;
    out = {static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow,
           static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
               data.ftLastWriteTime.dwLowDateTime};
    return true;
}

bool levelling() {
    return settings.replay_gain != ReplayGainMode::off;
}

void take_level(const ReplayGains& gains, TagRecord& record) {
    const TrackLevel level = track_level(gains, settings.replay_gain, settings.replay_gain_preamp);
    record.level_applied = static_cast<std::int16_t>(level.applied);
    record.level_own_gain = level.own_gain;
    record.level_read = true;
}

// On the file writer's thread (or at once, at start-up): the latest cache
// handed over, written whole beside the old one and then put in its place:
// a game that ends during the write leaves the old cache whole, or none.
bool write_cache(void*, const void*, bool last_try) {
    SharedCache* taken = __atomic_exchange_n(&handed_cache, nullptr, __ATOMIC_ACQ_REL);
    if (taken != nullptr) {
        let_go(writing_cache);
        writing_cache = taken;
    }
    if (writing_cache == nullptr)
        return true;
    const ReplaceResult result =
        replace_whole_file(cache_path, temporary_path, writing_cache->bytes, writing_cache->size);
    last_write_done = result.done;
    if (!result.done && !last_try)
        return false;
    // A hand-over that wrote at once has its outcome in the counts line.
    if (!result.done && writing_cache->in_background && !write_failure_logged) {
        write_failure_logged = true;
        log_line("Library cache: tunebridge.cache cannot be written (error %lu): the next start "
                 "reads the tracks that changed again",
                 result.error);
    }
    let_go(writing_cache);
    writing_cache = nullptr;
    return true;
}

// A cache not yet written when the game ends is dropped: the old one stays
// whole, and the next start reads again what changed. Writing megabytes
// here would hold up the game's end inside the loader's lock, through a
// temporary file the writer's stopped thread may hold open.
void end_cache(void*, const void*, bool) {}

enum class CacheHandOver : std::uint8_t { not_written, written, in_background };

// The new cache, which current_shared holds, goes to the writer.
CacheHandOver hand_cache_over() {
    if (cache_output < 0)
        cache_output = add_writer_output(WriterOutput{nullptr, write_cache, end_cache}, 1);
    if (cache_output < 0)
        return CacheHandOver::not_written;
    current_shared->in_background = !writer_writes_at_once();
    __atomic_add_fetch(&current_shared->holders, 1, __ATOMIC_RELAXED);
    let_go(__atomic_exchange_n(&handed_cache, current_shared, __ATOMIC_ACQ_REL));
    hand_over(cache_output);
    if (current_shared->in_background)
        return CacheHandOver::in_background;
    return last_write_done ? CacheHandOver::written : CacheHandOver::not_written;
}

// The first build reads the file, whole.
void read_cache_file() {
    HANDLE file = CreateFileW(cache_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        build_log.start = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                              ? CacheStart::no_file
                              : CacheStart::unreadable;
        return;
    }
    LARGE_INTEGER size = {};
    DWORD got = 0;
    std::uint8_t* bytes = nullptr;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < 0x40000000)
        bytes = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size.QuadPart)));
    const bool read = bytes != nullptr &&
                      ReadFile(file, bytes, static_cast<DWORD>(size.QuadPart), &got, nullptr) &&
                      got == size.QuadPart;
    CloseHandle(file);
    if (!read && size.QuadPart != 0) {
        std::free(bytes);
        build_log.start = CacheStart::unreadable;
        return;
    }
    current = bytes;
    current_size = got;
    CacheReader reader;
    if (open_current(reader, build_log.verdict)) {
        build_log.start = CacheStart::from_file;
        return;
    }
    build_log.start = CacheStart::refused;
    drop_current();
}

} // namespace

void set_library_cache_folder(const wchar_t* folder) {
    cache_path[0] = L'\0';
    const std::size_t length = std::wcslen(folder);
    if (length == 0 || length + sizeof cache_name / sizeof *cache_name > MAX_PATH)
        return;
    std::wcscpy(cache_path, folder);
    std::wcscat(cache_path, cache_name);
    std::wcscpy(temporary_path, cache_path);
    std::wcscat(temporary_path, temporary_suffix);
}

void library_cache_answering(bool on) {
    streams_answered = on;
}

void library_cache_build_start(const char* folder) {
    in_use = streams_answered && settings.library_cache && cache_path[0] != L'\0';
    handed_valid = false;
    waiting = false;
    if (answers != nullptr)
        std::memset(answers, 0, answer_count * sizeof(Answer));
    answer_count = 0;
    copied = 0;
    build_log = {};
    if (!in_use)
        return;
    wchar_t wide[MAX_PATH];
    const DWORD full =
        wide_of(folder[0] != '\0' ? folder : ".\\", wide, MAX_PATH) != 0
            ? GetFullPathNameW(wide, MAX_PATH, reinterpret_cast<wchar_t*>(folder_units), nullptr)
            : 0;
    if (full == 0 || full >= MAX_PATH) {
        in_use = false;
        return;
    }
    folder_length = full;
    game_folder = folder;
    if (!loaded_once) {
        loaded_once = true;
        read_cache_file();
    } else if (current != nullptr) {
        CacheReader reader;
        CacheVerdict verdict;
        build_log.start =
            open_current(reader, verdict) ? CacheStart::kept : CacheStart::other_folder;
        if (build_log.start == CacheStart::other_folder)
            drop_current();
    } else {
        build_log.start = CacheStart::no_file;
    }
    build_index();
    cache_write_start(writer, folder_units, folder_length, TUNEBRIDGE_VERSION);
    build_log.changed =
        build_log.start != CacheStart::from_file && build_log.start != CacheStart::kept;
}

bool library_cache_in_use() {
    return in_use;
}

void library_cache_handed(std::uint32_t index, const char* name, std::size_t length,
                          const FileState* state) {
    handed_valid = in_use && length <= walk_path_most;
    if (!handed_valid)
        return;
    handed_index = index;
    std::memcpy(handed_name, name, length);
    handed_name[length] = '\0';
    handed_length = length;
    handed_known = state != nullptr;
    handed_state = state != nullptr ? *state : FileState{};
}

void library_cache_walk_ended() {
    handed_valid = false;
}

CachedOpen library_cache_open(const char* path, std::uint32_t& length_ms) {
    waiting = false;
    if (!in_use || !handed_valid || !answer_room_for(handed_index))
        return CachedOpen::not_answered;
    // The game opens the joined path, or a shortcut's target in its place.
    const std::size_t folder_bytes = std::strlen(game_folder);
    const bool joined = std::strncmp(path, game_folder, folder_bytes) == 0 &&
                        std::strcmp(path + folder_bytes, handed_name) == 0;
    const bool shortcut =
        !joined && handed_length > 4 && std::strcmp(handed_name + handed_length - 4, ".lnk") == 0;
    Answer& answer = answers[handed_index];
    // Each entry once: a second open of it is not the build's.
    if ((!joined && !shortcut) || answer.kind != Kind::none)
        return CachedOpen::not_answered;
    if (handed_index >= answer_count)
        answer_count = handed_index + 1;
    handed_valid = false;
    answer = {Kind::miss_waiting, shortcut, handed_known, handed_state, {}, 0, 0};
    const bool target_known = !shortcut || target_state(path, answer.target);
    answer.state_known = answer.state_known && target_known;
    std::uint32_t offset;
    CacheRecord record;
    const bool hit = answer.state_known &&
                     find_record(handed_name, handed_length, offset, record) &&
                     same_state(record.state, answer.state) && record.shortcut == shortcut &&
                     (!shortcut || (record.target.size == answer.target.size &&
                                    record.target.write_time == answer.target.write_time)) &&
                     // Levelling on, a track's gains are kept too: one without
                     // them is read again, once.
                     (record.refused || record.gains_read || !levelling());
    if (!hit) {
        waiting = true;
        waiting_index = handed_index;
        build_log.changed = true;
        return CachedOpen::not_answered;
    }
    cache_write_record(writer, record);
    ++copied;
    answer.offset = offset;
    answer.length_ms = record.length_ms;
    answer.kind = record.refused ? Kind::hit_refused : Kind::hit;
    length_ms = record.length_ms;
    return record.refused ? CachedOpen::refused : CachedOpen::hit;
}

void library_cache_opened(bool refused) {
    if (!waiting)
        return;
    Answer& answer = answers[waiting_index];
    if (!refused) {
        answer.kind = Kind::miss;
        return;
    }
    waiting = false;
    answer.kind = Kind::miss_refused;
    // Remembered refused only by the state that says it is unchanged.
    if (!answer.state_known)
        return;
    cache_write_entry(writer, {{handed_name, handed_length},
                               answer.shortcut,
                               true,
                               answer.state,
                               answer.target,
                               0,
                               false,
                               nullptr,
                               nullptr,
                               nullptr});
}

void library_cache_measured(std::uint32_t length_ms) {
    if (!waiting)
        return;
    waiting = false;
    answers[waiting_index].length_ms = length_ms;
}

TagsFound library_cache_tags(const HandedEntry* entry, const char* path, AnsiToUtf16 ansi,
                             TagRecord& record) {
    const Answer* answer = in_use && entry != nullptr && entry->index < answer_count
                               ? &answers[entry->index]
                               : nullptr;
    if (answer == nullptr || (answer->kind != Kind::hit && answer->kind != Kind::miss))
        return path != nullptr ? read_track_tags(path, settings.id3v2, ansi, record) : TagsFound{};
    // What the file holds: about 10 KiB, kept out of the game's stack.
    static FileTags raw;
    CacheRecord cached;
    if (answer->kind == Kind::hit && record_at(answer->offset, cached)) {
        ++build_log.from_cache;
        raw.has_id3v1 = cached.has_id3v1;
        if (cached.has_id3v1)
            std::memcpy(raw.id3v1, cached.id3v1, tag_size);
        raw.has_id3v2 = cached.has_id3v2;
        Id3v2Text* texts[cache_texts] = {&raw.id3v2.title, &raw.id3v2.artist, &raw.id3v2.album,
                                         &raw.id3v2.year, &raw.id3v2.track};
        for (int i = 0; i < cache_texts; ++i) {
            texts[i]->length = cached.has_id3v2 ? cached.id3v2[i].units : 0;
            if (cached.has_id3v2)
                cached_text_units(cached.id3v2[i], texts[i]->units);
        }
        if (cached.gains_read && levelling())
            take_level(cached.gains, record);
        return compose_tags(raw, settings.id3v2, ansi, record);
    }
    static ReplayGains gains;
    if (path == nullptr || !read_file_tags(path, ansi, raw, levelling() ? &gains : nullptr))
        return {};
    if (levelling())
        take_level(gains, record);
    if (answer->state_known && entry->name_length <= walk_path_most)
        cache_write_entry(writer, {{entry->name, entry->name_length},
                                   answer->shortcut,
                                   false,
                                   answer->state,
                                   answer->target,
                                   answer->length_ms,
                                   raw.has_id3v1,
                                   raw.id3v1,
                                   raw.has_id3v2 ? &raw.id3v2 : nullptr,
                                   levelling() ? &gains : nullptr});
    return compose_tags(raw, settings.id3v2, ansi, record);
}

void library_cache_build_end(std::uint32_t tracks) {
    if (!in_use)
        return;
    in_use = false;
    handed_valid = false;
    // A file gone since is a record not taken.
    build_log.changed = build_log.changed || copied != index_records;
    build_log.tracks = tracks;
    if (build_log.changed && cache_write_finish(writer)) {
        build_log.size = writer.size;
        // The new cache answers the next build, written or not; the old one
        // goes first, so that two caches at most are held.
        drop_current();
        current = writer.bytes;
        current_size = writer.size;
        writer = {};
        current_shared = static_cast<SharedCache*>(std::malloc(sizeof(SharedCache)));
        if (current_shared != nullptr) {
            *current_shared = {current, current_size, 1, false};
            const CacheHandOver handed = hand_cache_over();
            build_log.written = handed == CacheHandOver::written;
            build_log.in_background = handed == CacheHandOver::in_background;
        }
    } else {
        cache_writer_free(writer);
    }
    if (log_is_on()) {
        char line[256];
        if (cache_start_line(line, sizeof line, build_log) > 0)
            log_line("%s", line);
        cache_counts_line(line, sizeof line, build_log);
        log_line("%s", line);
    }
}
