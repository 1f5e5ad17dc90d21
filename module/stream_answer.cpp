/*
 * Answers the game's stream calls during a list build, so that a file the library cache knows need
 * not be opened. The slots are found once, then taken and given back around each build, and the
 * answering flag tells the replacements which state they are in. An open that hits the cache
 * returns the address of an OwnStream; another goes on to the slot's next function, and its
 * outcome and length are reported to the cache. The position and close calls tell the two kinds of
 * handle apart by address.
 */
#include "module/stream_answer.h"

#include <windows.h>

#include <cstdint>

#include "host/import_slot.h"
#include "library/library_cache.h"
#include "log/log.h"
#include "settings/settings.h"

namespace {

using OpenStream = void*(__stdcall*)(void* driver, const char* path, std::int32_t memory);
using StreamPosition = void(__stdcall*)(void* stream, std::int32_t* total_ms,
                                        std::int32_t* current_ms);
using CloseStream = void(__stdcall*)(void* stream);
using DebugString = void(WINAPI*)(const char* text);

void* __stdcall answer_open(void* driver, const char* path, std::int32_t memory);
void __stdcall answer_position(void* stream, std::int32_t* total_ms, std::int32_t* current_ms);
void __stdcall answer_close(void* stream);
void WINAPI answer_debug_string(const char* text);

struct StreamSlot {
    const char* dll;
    const char* name;
    AnsweredSlot slot;
    bool taken; // this build
};
// These values index slots, so the table must keep this order. debug_slot equals
// stream_slot_count, so a loop up to that count leaves it out.
enum { open_slot, position_slot, close_slot, stream_slot_count, debug_slot = stream_slot_count };
StreamSlot slots[stream_slot_count + 1] = {
    {"mss32.dll",
     "_AIL_open_stream@12",
     {nullptr, reinterpret_cast<std::uintptr_t>(&answer_open), 0, false},
     false},
    {"mss32.dll",
     "_AIL_stream_ms_position@12",
     {nullptr, reinterpret_cast<std::uintptr_t>(&answer_position), 0, false},
     false},
    {"mss32.dll",
     "_AIL_close_stream@4",
     {nullptr, reinterpret_cast<std::uintptr_t>(&answer_close), 0, false},
     false},
    {"KERNEL32.dll",
     "OutputDebugStringA",
     {nullptr, reinterpret_cast<std::uintptr_t>(&answer_debug_string), 0, false},
     false},
};
bool streams_found = false;
bool answering = false; // a list build runs, its calls answered

// The streams the module gives for files the cache answers: their
// addresses are the handles, which no handle of the audio library's can be.
// The game opens, measures and closes one file at a time.
struct OwnStream {
    std::uint32_t length_ms;
    bool open;
};
OwnStream own_streams[4];
// The audio library's stream of a miss, whose length is recorded.
void* measured = nullptr;

// A closed entry gives null, just as a foreign handle does. The answering flag is not asked, so a
// handle still open when the build ends keeps its answers.
OwnStream* own_stream(void* stream) {
    for (OwnStream& own : own_streams) {
        if (stream == &own)
            return own.open ? &own : nullptr;
    }
    return nullptr;
}

void* __stdcall answer_open(void* driver, const char* path, std::int32_t memory) {
    if (answering && path != nullptr) {
        std::uint32_t length = 0;
        const CachedOpen cached = library_cache_open(path, length);
        // The game gets null as for a failed open, and the audio library is not asked.
        if (cached == CachedOpen::refused)
            return nullptr;
        if (cached == CachedOpen::hit) {
            // With all four entries open the loop finds none, and the file goes to the audio
            // library as a miss does.
            for (OwnStream& own : own_streams) {
                if (!own.open) {
                    own = {length, true};
                    return &own;
                }
            }
        }
    }
    void* stream = reinterpret_cast<OpenStream>(slots[open_slot].slot.next)(driver, path, memory);
    if (answering && path != nullptr) {
        library_cache_opened(stream == nullptr);
        // A failed open stores null here, which is why the position call checks stream against
        // null before comparing.
        measured = stream;
    }
    return stream;
}

void __stdcall answer_position(void* stream, std::int32_t* total_ms, std::int32_t* current_ms) {
    if (const OwnStream* own = own_stream(stream)) {
        if (total_ms != nullptr)
            *total_ms = static_cast<std::int32_t>(own->length_ms);
        if (current_ms != nullptr)
            *current_ms = 0;
        return;
    }
    reinterpret_cast<StreamPosition>(slots[position_slot].slot.next)(stream, total_ms, current_ms);
    // Only the first measurement of a missed file is recorded. A call without total_ms leaves the
    // stream waiting for a later one.
    if (answering && stream != nullptr && stream == measured && total_ms != nullptr) {
        library_cache_measured(static_cast<std::uint32_t>(*total_ms));
        measured = nullptr;
    }
}

void __stdcall answer_close(void* stream) {
    if (OwnStream* own = own_stream(stream)) {
        own->open = false;
        return;
    }
    // The handle is dead after the close, so it must not stay the one awaiting its length.
    if (stream == measured)
        measured = nullptr;
    reinterpret_cast<CloseStream>(slots[close_slot].slot.next)(stream);
}

void WINAPI answer_debug_string(const char* text) {
    if (!answering)
        reinterpret_cast<DebugString>(slots[debug_slot].slot.next)(text);
}

// Clearing taken first makes a second call do nothing.
void restore(StreamSlot& s) {
    if (!s.taken)
        return;
    s.taken = false;
    if (give_back_import_slot(s.slot))
        log_line("Another plugin hooked the game's %s during the list build: its hook is "
                 "kept, and the module answers behind it.",
                 s.name);
}

} // namespace

// The loop goes on past a missing import, and the debug call's absence does not count against the
// result.
bool find_stream_slots() {
    streams_found = true;
    for (StreamSlot& s : slots) {
        s.slot.slot = executable_import_slot(s.dll, s.name);
        if (&s != &slots[debug_slot])
            streams_found = streams_found && s.slot.slot != nullptr;
    }
    return streams_found;
}

void start_answering_streams() {
    if (!streams_found || !settings.library_cache)
        return;
    for (int i = 0; i < stream_slot_count; ++i) {
        slots[i].taken = take_import_slot(slots[i].slot);
        // If slot 1 cannot be taken, slot 0 is given back and answering stays false, so the build
        // runs on the audio library alone.
        if (!slots[i].taken) {
            for (int j = 0; j < i; ++j)
                restore(slots[j]);
            return;
        }
    }
    StreamSlot& debug = slots[debug_slot];
    // This slot is optional: without it the debug lines still go out, but the streams are
    // answered.
    debug.taken = debug.slot.slot != nullptr && take_import_slot(debug.slot);
    answering = true;
    library_cache_answering(true);
}

void stop_answering_streams() {
    if (!answering)
        return;
    // Cleared before the slots are restored, so that a call still arriving through another
    // plugin's kept hook is passed on.
    answering = false;
    library_cache_answering(false);
    measured = nullptr;
    for (StreamSlot& s : slots)
        restore(s);
}
