#include "module/start_up.h"

#include <windows.h>

#include <cstring>

#include "module/hooks.h"
#include "module/host.h"
#include "module/layout.h"
#include "module/patch.h"
#include "playback/advance.h"
#include "playback/now_playing.h"
#include "playback/shuffle_order.h"
#include "settings/settings.h"

namespace {

const char banner[] = "Trevask's Mp3 Player";

// True when every byte of the range is committed memory that can be read,
// so that looking at an unknown process never faults.
bool is_readable(std::uintptr_t address, std::size_t count) {
    const std::uintptr_t end = address + count;
    while (address < end) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) == 0) {
            return false;
        }
        const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                               PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        if (region.State != MEM_COMMIT || (region.Protect & readable) == 0 ||
            (region.Protect & PAGE_GUARD) != 0) {
            return false;
        }
        address = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    return true;
}

bool holds(std::uintptr_t address, const void* bytes, std::size_t count) {
    return is_readable(address, count) &&
           std::memcmp(reinterpret_cast<const void*>(address), bytes, count) == 0;
}

// Other builds of the game (1.1, the download edition) have other code at
// every address the module writes to; writing there would crash them.
bool is_supported_build() {
    return holds(host::entry_point, host::entry_point_bytes, sizeof host::entry_point_bytes) &&
           holds(host::frame_call_site, &host::call_opcode, 1) &&
           holds(host::list_build_call_site, &host::call_opcode, 1);
}

// Host code calls into the module until the process ends, so the module must
// never be unloaded under it.
void pin_module() {
    HMODULE module;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&start_up), &module);
}

// Two copies of the module in one game (one in the game folder, one in
// scripts\, under any names) would both hook the host and poll the keys.
// The first copy to start claims the process by a name that holds the
// process, not the file; a later copy finds the name taken and stays idle.
bool claim_process() {
    char name[40] = "Local\\TuneBridge.";
    char* digit = name + std::strlen(name);
    DWORD id = GetCurrentProcessId();
    do {
        *digit++ = "0123456789ABCDEF"[id % 16];
        id /= 16;
    } while (id != 0);
    *digit = '\0';
    const HANDLE claim = CreateEventA(nullptr, TRUE, FALSE, name);
    // Without the name the copies cannot tell; working beats staying idle.
    if (claim == nullptr)
        return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(claim);
        return false;
    }
    // Kept open until the process ends: the claim lasts as long as the hooks.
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

void set_title_layout() {
    settings.font_size = title_font_size(settings.font_size);
    host::at<float>(host::layout_font_size) = settings.font_size;
    host::at<float>(host::layout_middle) = title_middle_value(settings.font_size);
    host::at<float>(host::layout_pos_y) = settings.pos_y;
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

// The folder the settings file was read from: the current directory.
void start_now_playing_beside_settings() {
    char folder[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder)
        folder[0] = '\0';
    start_now_playing(folder);
}

} // namespace

void start_up() {
    read_settings();
    if (!is_supported_build() || !claim_process()) {
        return;
    }
    pin_module();
    // Another plugin may have redirected these calls already; it keeps
    // running, in front of the host's routines.
    list_building_target = read_call_target(host::list_build_call_site);
    per_frame_target = read_call_target(host::frame_call_site);

    if (settings.shuffle_order) {
        seed_shuffle();
    }
    show_text(banner);
    start_now_playing_beside_settings();
    draw_title_from_buffer();
    write_call(host::advance_site, reinterpret_cast<const void*>(&advance_entry),
               host::advance_site_size);
    write_call(host::list_build_call_site, reinterpret_cast<const void*>(&list_built_entry));
    write_byte(host::title_flag_site, 0);
    set_title_layout();
    if (settings.show_always) {
        write_nops(host::countdown_code_site, host::countdown_code_size);
    }
    write_call(host::frame_call_site, reinterpret_cast<const void*>(&frame_entry));
    if (settings.directory_set) {
        use_configured_folder();
    }
}
