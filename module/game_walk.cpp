#include "module/game_walk.h"

#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "catalogue/system_folders.h"
#include "host/import_slot.h"
#include "library/library_cache.h"
#include "log/log.h"
#include "settings/settings.h"

namespace {

using FindFirst = HANDLE(WINAPI*)(LPCSTR pattern, LPWIN32_FIND_DATAA data);
using FindNext = BOOL(WINAPI*)(HANDLE search, LPWIN32_FIND_DATAA data);
using FindEnd = BOOL(WINAPI*)(HANDLE search);

HANDLE WINAPI answer_find_first(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL WINAPI answer_find_next(HANDLE search, LPWIN32_FIND_DATAA data);
BOOL WINAPI answer_find_close(HANDLE search);

struct WalkSlot {
    const char* name;
    AnsweredSlot slot;
};
enum { find_first, find_next, find_close, walk_slot_count };
WalkSlot slots[walk_slot_count] = {
    {"FindFirstFileA", {nullptr, reinterpret_cast<std::uintptr_t>(&answer_find_first), 0, false}},
    {"FindNextFileA", {nullptr, reinterpret_cast<std::uintptr_t>(&answer_find_next), 0, false}},
    {"FindClose", {nullptr, reinterpret_cast<std::uintptr_t>(&answer_find_close), 0, false}},
};
bool slots_found = false;
bool answering = false; // a list build runs, its three calls answered

// What one build's answer needs, taken from the heap at the first build and
// kept: in the module's data it would weigh its file down by its size.
struct WalkState {
    Walk walk;
    SystemFolders folders;
    WalkInput input;
    AnsweredWalk answered;
};
WalkState* state = nullptr;
bool answered_this_build = false;

// The search handle the game gets: the walk's own address, which no handle
// of the system's can be.
HANDLE walk_handle() {
    return reinterpret_cast<HANDLE>(&state->walk);
}

// Whether pattern is the folder text followed by "*": the game's scan of its
// MP3 folder, and nothing else.
bool is_folder_scan(const char* pattern, const char* folder, std::size_t length) {
    return std::strncmp(pattern, folder, length) == 0 && pattern[length] == '*' &&
           pattern[length + 1] == '\0';
}

// The fields both forms of the find data share, up to the names.
constexpr std::size_t find_data_head = offsetof(WIN32_FIND_DATAA, cFileName);
static_assert(find_data_head == offsetof(WIN32_FIND_DATAW, cFileName));

// Entries handed over in this build: the index of the next one.
std::uint32_t handed_count = 0;

// The system's find data of the entry, named as the walk hands it over; the
// library cache learns which file the game opens next.
void fill_find_data(const WalkItem& item, WIN32_FIND_DATAA& data) {
    std::memcpy(&data, item.payload, find_data_head);
    std::memcpy(data.cFileName, item.name, item.name_length + 1);
    data.cAlternateFileName[0] = '\0';
    library_cache_handed(handed_count++, item.name, item.name_length,
                         item.state_known ? &item.state : nullptr);
}

HANDLE WINAPI answer_find_first(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    const char* folder_text = &host::at<const char>(host::folder_text);
    const std::size_t length = strnlen(folder_text, host::folder_text_size - 1);
    // One walk a build, and none outside it (behind another plugin's hook the
    // answer is called then too): any other search goes on.
    if (!answering || answered_this_build || pattern == nullptr || data == nullptr ||
        !is_folder_scan(pattern, folder_text, length) ||
        !use_system_folders(state->folders, folder_text))
        return reinterpret_cast<FindFirst>(slots[find_first].slot.next)(pattern, data);
    answered_this_build = true;
    AnsweredWalk& answered = state->answered;
    std::memcpy(answered.folder, folder_text, length);
    answered.folder[length] = '\0';
    state->input = {system_folder_source(state->folders), utf16_to_system_ansi, length,
                    settings.subfolders};
    walk_start(state->walk, state->input, &answered.findings, &answered.handed);
    handed_count = 0;
    library_cache_build_start(answered.folder);
    WalkItem item;
    if (!walk_next(state->walk, item)) {
        library_cache_walk_ended();
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    fill_find_data(item, *data);
    return walk_handle();
}

BOOL WINAPI answer_find_next(HANDLE search, LPWIN32_FIND_DATAA data) {
    if (search != walk_handle())
        return reinterpret_cast<FindNext>(slots[find_next].slot.next)(search, data);
    WalkItem item;
    if (data == nullptr || !walk_next(state->walk, item)) {
        library_cache_walk_ended();
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    fill_find_data(item, *data);
    return TRUE;
}

BOOL WINAPI answer_find_close(HANDLE search) {
    if (search != walk_handle())
        return reinterpret_cast<FindEnd>(slots[find_close].slot.next)(search);
    library_cache_walk_ended();
    walk_stop(state->walk);
    return TRUE;
}

// Takes the answers out of the first count slots; a slot another plugin has
// taken since keeps that plugin's hook, which goes on calling the answer.
void restore_slots(int count) {
    for (int i = 0; i < count; ++i) {
        if (give_back_import_slot(slots[i].slot))
            log_line("Another plugin hooked the game's %s during the list build: its hook is "
                     "kept, and the module answers behind it.",
                     slots[i].name);
    }
}

} // namespace

bool find_walk_slots() {
    slots_found = true;
    for (WalkSlot& s : slots) {
        s.slot.slot = executable_import_slot("KERNEL32.dll", s.name);
        slots_found = slots_found && s.slot.slot != nullptr;
    }
    return slots_found;
}

void start_answering_walk() {
    answered_this_build = false;
    if (state == nullptr && slots_found) {
        state = static_cast<WalkState*>(std::calloc(1, sizeof(WalkState)));
        if (state != nullptr)
            state->walk.depth = -1;
    }
    if (state == nullptr)
        return;
    // The three answer together or not at all: the game must never give
    // the walk's handle to the system.
    for (int i = 0; i < walk_slot_count; ++i) {
        if (!take_import_slot(slots[i].slot)) {
            restore_slots(i);
            return;
        }
    }
    answering = true;
}

void stop_answering_walk() {
    if (answering)
        restore_slots(walk_slot_count);
    answering = false;
    if (answered_this_build)
        walk_stop(state->walk);
}

AnsweredWalk* answered_walk() {
    return answered_this_build ? &state->answered : nullptr;
}

void count_walk_files_below() {
    if (answered_this_build && !state->input.subfolders)
        count_files_below(state->walk, state->input, state->answered.findings);
}

void forget_answered_walk() {
    if (state != nullptr)
        handed_free(state->answered.handed);
}
