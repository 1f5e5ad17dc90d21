#include "module/start_up.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "module/game_walk.h"
#include "module/stream_answer.h"
#include "module/hooks.h"
#include "host/host.h"
#include "module/layout.h"
#include "library/library_cache.h"
#include "log/log.h"
#include "host/patch.h"
#include "host/import_slot.h"
#include "module/settings_file.h"
#include "playback/advance.h"
#include "playback/now_playing.h"
#include "playback/shuffle_order.h"
#include "playback/stream_files.h"
#include "settings/gain_values.h"
#include "settings/settings.h"
#include "text/path.h"

namespace {

constexpr wchar_t log_name[] = L"tunebridge.log";

bool holds_entry_bytes(std::uintptr_t entry) {
    return holds(entry, host::entry_point_bytes, sizeof host::entry_point_bytes);
}

enum class Build { gta3_1_0, gta3_1_1, gta3_steam, other };

// Other builds of the game (1.1, the download edition) have other code at
// every address the module writes to; writing there would crash them.
Build find_build() {
    if (holds_entry_bytes(host::entry_point) &&
        holds(host::frame_call_site, &host::call_opcode, 1) &&
        holds(host::list_build_call_site, &host::call_opcode, 1))
        return Build::gta3_1_0;
    if (holds_entry_bytes(host::entry_point_1_1))
        return Build::gta3_1_1;
    if (holds_entry_bytes(host::entry_point_steam))
        return Build::gta3_steam;
    return Build::other;
}

HMODULE this_module() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&start_up), &module);
    return module;
}

// Host code calls into the module until the process ends, so the module must
// never be unloaded under it.
void pin_module() {
    HMODULE module;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&start_up), &module);
}

// What the copy that claimed the process tells a later one.
struct Claim {
    char module_path[3 * MAX_PATH]; // UTF-8, for the log
    wchar_t log_path[MAX_PATH];     // empty: it writes no log
};

// The module's own file, in UTF-8 for the log.
void module_path(char (&out)[3 * MAX_PATH]) {
    wchar_t wide[MAX_PATH];
    const DWORD length = GetModuleFileNameW(this_module(), wide, MAX_PATH);
    if (length == 0 || length >= MAX_PATH ||
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, sizeof out, nullptr, nullptr) <= 0)
        out[0] = '\0';
}

// Two copies of the module in one game (one in the game folder, one in
// scripts\, under any names) would both hook the host and poll the keys.
// The first copy to start claims the process by a name that holds the
// process, not the file, and leaves its paths there; a later copy finds the
// name taken and stays idle. True for the first copy (and when the claim
// cannot be made: working beats staying idle); false for a later one, with
// what the first copy left there in running (empty when it cannot be read).
bool claim_process(const wchar_t* log_path, Claim& running) {
    char name[40] = "Local\\TuneBridge.";
    char* digit = name + std::strlen(name);
    DWORD id = GetCurrentProcessId();
    do {
        *digit++ = "0123456789ABCDEF"[id % 16];
        id /= 16;
    } while (id != 0);
    *digit = '\0';
    // Kept open until the process ends: the claim lasts as long as the hooks.
    const HANDLE claim =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Claim), name);
    if (claim == nullptr)
        return true;
    const bool taken = GetLastError() == ERROR_ALREADY_EXISTS;
    auto* shared = static_cast<Claim*>(MapViewOfFile(claim, FILE_MAP_WRITE, 0, 0, sizeof(Claim)));
    if (taken) {
        running.module_path[0] = '\0';
        running.log_path[0] = L'\0';
        if (shared != nullptr)
            running = *shared;
        return false;
    }
    if (shared != nullptr) {
        module_path(shared->module_path);
        std::wcsncpy(shared->log_path, log_path, MAX_PATH - 1);
    }
    return true;
}

// Each start of the game plays another shuffle order.
void seed_shuffle() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const std::uint64_t process = GetCurrentProcessId();
    seed_shuffle_order(static_cast<std::uint64_t>(counter.QuadPart) ^ (process << 32) ^ GetTickCount());
}

// mov ebx, title_buffer; jmp +30: the title drawing always takes the
// module's title buffer.
void draw_title_from_buffer() {
    std::uint8_t code[7] = {0xBB, 0, 0, 0, 0, 0xEB, 0x1E};
    const std::uint32_t buffer = host::title_buffer;
    std::memcpy(code + 1, &buffer, sizeof buffer);
    patch_bytes(host::title_source_site, code, sizeof code);
}

// Points the host's list building at the configured folder: the host's own
// folder name is emptied, the folder text replaced, and the length the list
// building computes is loaded as a constant instead.
void use_configured_folder() {
    write_byte(host::default_folder_name, 0);
    const std::size_t length = strnlen(settings.directory, host::folder_text_size - 1);
    char* folder = &host::at<char>(host::folder_text);
    std::memcpy(folder, settings.directory, length);
    folder[length] = '\0';
    // mov eax, length
    write_instruction(host::folder_length_site, 0xB8, static_cast<std::uint32_t>(length),
                      host::folder_length_size);
}

void log_other_plugin(std::uintptr_t target, std::uintptr_t host_routine, const char* call,
                      std::uintptr_t site) {
    if (target != host_routine)
        log_line("Another plugin's redirect of the %s (at 0x%08X) found and kept.", call,
                 static_cast<unsigned>(site));
}

// The slot is taken once, for good.
bool stream_volume_call_taken = false;

// The host's own countdown code, while show_always has it patched out.
std::uint8_t host_countdown_code[host::countdown_code_size];
bool countdown_patched_out = false;

} // namespace

// The game sets its streams' volume through its import of the stream volume
// call: for levelling or the volume keys the module takes that slot, and what
// it held (the call, or another plugin's hook in front of it) goes on getting
// every call. Without them the slot is left as it is.
void take_stream_volume_call() {
    const bool levelling = settings.replay_gain != ReplayGainMode::off;
    const bool volume_keys = settings.key_volume_up.key != 0 || settings.key_volume_down.key != 0;
    if (stream_volume_call_taken || !(levelling || volume_keys))
        return;
    const char* lost = !levelling     ? "the volume keys change nothing"
                       : !volume_keys ? "nothing is levelled"
                                      : "nothing is levelled and the volume keys change nothing";
    std::uintptr_t* slot =
        executable_import_slot(host::stream_volume_dll, host::stream_volume_import);
    const std::uintptr_t held = slot != nullptr ? *slot : 0;
    if (held == 0) {
        log_line("The game's stream volume call (%s from %s) was not found: %s.",
                 host::stream_volume_import, host::stream_volume_dll, lost);
        return;
    }
    stream_volume_target = held;
    if (swap_import_slot(slot, reinterpret_cast<std::uintptr_t>(&stream_volume_entry)) == 0) {
        log_line("The game's stream volume call cannot be redirected: %s.", lost);
        return;
    }
    stream_volume_call_taken = true;
    const HMODULE miles = GetModuleHandleA(host::stream_volume_dll);
    const auto call = reinterpret_cast<std::uintptr_t>(
        miles != nullptr ? GetProcAddress(miles, host::stream_volume_import) : nullptr);
    if (call != 0 && held != call)
        log_line("Another plugin's hook of the stream volume call found and kept.");
}

void set_title_layout() {
    settings.font_size = title_font_size(settings.font_size);
    host::at<float>(host::layout_font_size) = settings.font_size;
    host::at<float>(host::layout_middle) = title_middle_value(settings.font_size);
    host::at<float>(host::layout_pos_y) = settings.pos_y;
}

void set_title_countdown() {
    if (settings.show_always == countdown_patched_out)
        return;
    if (settings.show_always) {
        std::memcpy(host_countdown_code, reinterpret_cast<const void*>(host::countdown_code_site),
                    sizeof host_countdown_code);
        countdown_patched_out = write_nops(host::countdown_code_site, host::countdown_code_size);
    } else {
        countdown_patched_out = !patch_bytes(host::countdown_code_site, host_countdown_code,
                                             sizeof host_countdown_code);
    }
}

bool log_path(wchar_t (&path)[MAX_PATH]) {
    return join_path(settings_file_folder(), log_name, path, MAX_PATH);
}

void start_up() {
    const bool found = read_settings_file();
    wchar_t log_file[MAX_PATH] = L"";
    if (found && settings.log)
        log_path(log_file);
    Claim running;
    const bool first = claim_process(log_file, running);
    // The copy that runs owns its log: a copy that would write the same file
    // leaves it alone.
    if (log_file[0] != L'\0' && (first || lstrcmpiW(running.log_path, log_file) != 0))
        open_log(log_file);
    char path[3 * MAX_PATH];
    module_path(path);
    log_line("TuneBridge %s, %s", TUNEBRIDGE_VERSION, path);
    log_settings_file();
    log_title_format();
    if (!first) {
        log_line("Another copy is already running: %s. This one does nothing.",
                 running.module_path[0] != '\0' ? running.module_path : "(its path is unknown)");
        return;
    }
    switch (find_build()) {
    case Build::gta3_1_0:
        break;
    case Build::gta3_1_1:
        log_line("Game: GTA3 1.1, not supported, nothing changed. The module needs GTA3 1.0.");
        return;
    case Build::gta3_steam:
        log_line("Game: GTA3, the Steam build, not supported, nothing changed. The module needs "
                 "GTA3 1.0.");
        return;
    case Build::other:
        log_line("Game: not GTA3 1.0, nothing changed.");
        return;
    }
    pin_module();
    // Another plugin may have redirected these calls already; it keeps
    // running, in front of the host's routines.
    list_building_target = read_call_target(host::list_build_call_site);
    per_frame_target = read_call_target(host::frame_call_site);
    settle_configured_folder();
    const bool walk_answered = find_walk_slots();
    const bool streams_answered = find_stream_slots();
    set_library_cache_folder(settings_file_folder());

    if (settings.shuffle_order) {
        seed_shuffle();
    }
    show_banner();
    start_now_playing(settings_file_folder());
    start_stream_files(settings_file_folder());
    draw_title_from_buffer();
    write_call(host::advance_site, reinterpret_cast<const void*>(&advance_entry),
               host::advance_site_size);
    write_call(host::list_build_call_site, reinterpret_cast<const void*>(&list_built_entry));
    write_byte(host::title_flag_site, 0);
    set_title_layout();
    set_title_countdown();
    write_call(host::frame_call_site, reinterpret_cast<const void*>(&frame_entry));
    if (settings.directory_set) {
        use_configured_folder();
    }
    log_line("Game: GTA3 1.0, patched.");
    log_other_plugin(list_building_target, host::list_building_routine, "list building",
                     host::list_build_call_site);
    log_other_plugin(per_frame_target, host::per_frame_routine, "frame call",
                     host::frame_call_site);
    log_folder_in_use();
    if (!walk_answered)
        log_line("The game's folder calls were not found: subfolders and short names are off");
    if (settings.library_cache && (!walk_answered || !streams_answered))
        log_line("The game's %s calls were not found: the library cache is off",
                 walk_answered ? "audio library's stream" : "folder");
    char levelling[64];
    describe_volume_levelling(settings.replay_gain, settings.replay_gain_preamp, levelling,
                              sizeof levelling);
    log_line("%s", levelling);
    take_stream_volume_call();
}
