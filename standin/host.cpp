// The host's code and data as the stand-in lays them out, and the C++ side
// of the host routines.
#include "module/host.h"
#include "standin/machine.h"
#include "standin/standin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace standin {
namespace {

// --- Page layout ------------------------------------------------------------

constexpr std::uintptr_t page_of(std::uintptr_t address) { return address & ~(page_size - 1); }

// Code, then the read-only data page holding the default folder name, then
// writable data (layout values), the read-only page of the title buffer, and
// writable data up to the end (stream slots, bss-like objects).
constexpr std::uintptr_t code_end = page_of(host::default_folder_name);
constexpr std::uintptr_t title_page = page_of(host::title_buffer);

static_assert(host::title_buffer + host::title_buffer_size <= title_page + page_size);
static_assert(host::frame_call_site < code_end && host::per_frame_routine < code_end &&
              host::list_build_call_site < code_end && host::list_building_routine < code_end &&
              host::advance_site < code_end && host::entry_point < code_end &&
              host::title_source_site < code_end && host::countdown_code_site < code_end &&
              host::title_flag_site < code_end);
static_assert(page_of(host::layout_middle) > code_end && page_of(host::layout_pos_y) < title_page);
static_assert(page_of(host::stream_query_slot) > title_page &&
              page_of(host::track_list_head) > title_page && host::folder_text > title_page);

struct PageRange {
    std::uintptr_t begin, end;
    DWORD protection;
};
constexpr PageRange page_ranges[] = {
    {range_begin, code_end, PAGE_EXECUTE_READ},
    {code_end, code_end + page_size, PAGE_READONLY},
    {code_end + page_size, title_page, PAGE_READWRITE},
    {title_page, title_page + page_size, PAGE_READONLY},
    {title_page + page_size, range_end, PAGE_READWRITE},
};

// --- Host code beyond the documented places ----------------------------------

// The list-building routine's prologue continues here, past its own end.
constexpr std::uintptr_t list_prologue_continuation = 0x00565C00;
// First byte behind the folder length computation.
constexpr std::uintptr_t list_scan_call = host::folder_length_site + host::folder_length_size;

// The original bytes of the two call sites on 1.0.
constexpr std::uint8_t original_frame_call[5] = {0xE8, 0xCB, 0x02, 0x0F, 0x00};
constexpr std::uint8_t original_list_build_call[5] = {0xE8, 0xBE, 0xEE, 0xFF, 0xFF};

// Writes x86 code at a fixed address while the host pages are writable.
class Code {
public:
    explicit Code(std::uintptr_t at) : at_(at) {}
    std::uintptr_t here() const { return at_; }

    Code& bytes(std::initializer_list<std::uint8_t> values) {
        for (std::uint8_t value : values)
            host::at<std::uint8_t>(at_++) = value;
        return *this;
    }
    Code& bytes(const std::uint8_t* values, std::size_t count) {
        std::memcpy(reinterpret_cast<void*>(at_), values, count);
        at_ += count;
        return *this;
    }
    Code& dword(std::uint32_t value) {
        std::memcpy(reinterpret_cast<void*>(at_), &value, 4);
        at_ += 4;
        return *this;
    }
    Code& address(const void* p) { return dword(reinterpret_cast<std::uintptr_t>(p)); }

    // mov [&into.r], r for every register, ESP included.
    Code& store_registers(Registers& into) {
        const struct {
            std::uint32_t* field;
            std::uint8_t number; // x86 register number
        } stores[] = {{&into.eax, 0}, {&into.ecx, 1}, {&into.edx, 2}, {&into.ebx, 3},
                      {&into.esp, 4}, {&into.ebp, 5}, {&into.esi, 6}, {&into.edi, 7}};
        for (const auto& store : stores)
            bytes({0x89, static_cast<std::uint8_t>(0x05 | store.number << 3)}).address(store.field);
        return *this;
    }
    // inc dword [counter]
    Code& count(int& counter) { return bytes({0xFF, 0x05}).address(&counter); }
    Code& call(std::uintptr_t target) { return relative(0xE8, target); }
    Code& jmp(std::uintptr_t target) { return relative(0xE9, target); }
    // mov edx, function; call edx
    Code& call_function(const void* function) {
        return bytes({0xBA}).address(function).bytes({0xFF, 0xD2});
    }
    Code& ret() { return bytes({0xC3}); }
    Code& nops_to(std::uintptr_t end) {
        while (at_ < end)
            bytes({0x90});
        return *this;
    }

private:
    Code& relative(std::uint8_t opcode, std::uintptr_t target) {
        const auto displacement = static_cast<std::uint32_t>(target - (at_ + 5));
        return bytes({opcode}).dword(displacement);
    }

    std::uintptr_t at_;
};

// --- State of the host routines --------------------------------------------------

RoutineLog frame_log;
RoutineLog list_log;
std::string scan_pattern;
std::vector<std::unique_ptr<host::TrackRecord>> track_records;

std::int32_t stream_length = 5000;
std::vector<StreamCall> queries;
std::vector<StreamCall> positions;

// The host builds its folder text from the default folder name unless that
// name has been cleared.
void __cdecl list_prologue() {
    const char* name = &host::at<const char>(host::default_folder_name);
    if (name[0] == '\0')
        return;
    char* folder = &host::at<char>(host::folder_text);
    std::size_t length = strnlen(name, host::folder_text_size - 1);
    std::memcpy(folder, name, length);
    folder[length] = '\0';
}

// The scan proper, with the folder length the routine's own code (or the
// module's patch of it) put in EAX.
void __cdecl build_list(std::uint32_t folder_length) {
    const char* folder = &host::at<const char>(host::folder_text);
    scan_pattern.assign(folder, std::min<std::size_t>(folder_length, host::folder_text_size));
    scan_pattern += "*.mp3";

    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(scan_pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.emplace_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Directory order differs between file systems; the tests need one.
    std::sort(names.begin(), names.end());
    set_host_list(names);
}

std::int32_t __stdcall stream_query(std::uint32_t handle, std::int32_t* length, std::int32_t* other) {
    queries.push_back({handle, 0});
    *length = stream_length;
    *other = 0;
    return 1;
}

std::int32_t __stdcall stream_set_position(std::uint32_t handle, std::int32_t position) {
    positions.push_back({handle, position});
    return 1;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "stand-in host: %s (error %lu)\n", what, GetLastError());
    std::abort();
}

void protect(std::uintptr_t begin, std::uintptr_t end, DWORD protection) {
    DWORD previous;
    if (!VirtualProtect(reinterpret_cast<void*>(begin), end - begin, protection, &previous))
        fail("cannot set the protection of the host range");
}

// Rewrites the five bytes at site as a relative call while the page's
// protection is lifted, as a plugin does.
void redirect_call(std::uintptr_t site, std::uintptr_t target) {
    DWORD previous;
    if (!VirtualProtect(reinterpret_cast<void*>(site), 5, PAGE_EXECUTE_READWRITE, &previous))
        fail("cannot lift the protection of a call site");
    Code(site).call(target);
    VirtualProtect(reinterpret_cast<void*>(site), 5, previous, &previous);
    FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(site), 5);
}

void write_code(const HostBuild& build) {
    Code(host::entry_point)
        .bytes(build.entry_point_bytes.data(), build.entry_point_bytes.size());

    if (build.frame_call_relative)
        Code(host::frame_call_site).bytes(original_frame_call, 5).ret();
    else
        Code(host::frame_call_site).bytes({0xB8}).dword(host::per_frame_routine).bytes({0xFF, 0xD0}).ret();

    Code(host::per_frame_routine).store_registers(frame_log.seen).count(frame_log.runs).ret();

    if (build.list_build_call_relative)
        Code(host::list_build_call_site).bytes(original_list_build_call, 5).ret();
    else
        Code(host::list_build_call_site)
            .bytes({0xB8}).dword(host::list_building_routine).bytes({0xFF, 0xD0}).ret();

    Code(host::list_building_routine).jmp(list_prologue_continuation).nops_to(host::folder_length_site);
    Code(list_prologue_continuation)
        .store_registers(list_log.seen)
        .count(list_log.runs)
        .bytes({0x60}) // pushad
        .call_function(reinterpret_cast<const void*>(&list_prologue))
        .bytes({0x61}) // popad
        .jmp(host::folder_length_site);
    // The folder length in EAX: xor eax, eax; a: cmp byte [eax + folder], 0;
    // je b; inc eax; jmp a; b: two no-operations to fill the 16 bytes.
    Code length(host::folder_length_site);
    length.bytes({0x31, 0xC0, 0x80, 0xB8}).dword(host::folder_text).bytes({0x00, 0x74, 0x03, 0x40, 0xEB, 0xF4});
    length.nops_to(list_scan_call);
    if (length.here() != list_scan_call)
        fail("the folder length computation does not fill its 16 bytes");
    Code(list_scan_call)
        .bytes({0x50}) // push eax
        .call_function(reinterpret_cast<const void*>(&build_list))
        .bytes({0x83, 0xC4, 0x04}) // add esp, 4
        .ret();

    // inc dword [current track index]
    Code(host::advance_site).bytes({0xFF, 0x05}).dword(host::current_track_index).ret();

    // lea ebx, [esp + 0x80]: where the title drawing takes its text from.
    Code(host::title_source_site).bytes({0x8D, 0x9C, 0x24, 0x80, 0x00, 0x00, 0x00}).ret();
    // dec byte [display countdown]
    Code(host::countdown_code_site).bytes({0xFE, 0x0D}).dword(host::display_countdown).ret();
    // mov al, 1: the title flag is the immediate.
    Code(host::title_flag_site - 1).bytes({0xB0, 0x01}).ret();
}

void write_data() {
    std::memcpy(&host::at<char>(host::default_folder_name), "MP3\\", 5);

    // Values that no write of the module produces, so that a missing write
    // (a terminating zero included) shows.
    std::memset(&host::at<std::uint8_t>(host::title_buffer), 0xEE, host::title_buffer_size);
    std::memset(&host::at<char>(host::folder_text), '~', host::folder_text_size);

    host::at<float>(host::layout_font_size) = 0.25f;
    host::at<float>(host::layout_middle) = 0.75f;
    host::at<float>(host::layout_pos_y) = 9.5f;

    host::at<std::uint32_t>(host::stream_handle) = stream_handle_value;
    host::at<std::uintptr_t>(host::stream_query_slot) =
        reinterpret_cast<std::uintptr_t>(&stream_query);
    host::at<std::uintptr_t>(host::stream_position_slot) =
        reinterpret_cast<std::uintptr_t>(&stream_set_position);
}

} // namespace

static_assert(host::frame_call_site + 5 + 0x000F02CB == host::per_frame_routine);
static_assert(host::list_build_call_site + 5 - 0x1142 == host::list_building_routine);

void install(const HostBuild& build) {
    if (reinterpret_cast<std::uintptr_t>(standin_host_image) != range_begin)
        fail("the test program is not laid out over the host range");

    protect(range_begin, range_end, PAGE_READWRITE);
    std::memset(standin_host_image, 0, range_end - range_begin);
    frame_log = {};
    list_log = {};
    scan_pattern.clear();
    track_records.clear();
    stream_length = 5000;
    queries.clear();
    positions.clear();
    standin_other_plugin_runs = 0;

    write_code(build);
    write_data();

    for (const PageRange& range : page_ranges)
        protect(range.begin, range.end, range.protection);
    FlushInstructionCache(GetCurrentProcess(), standin_host_image, range_end - range_begin);
}

std::uintptr_t call_target(std::uintptr_t site) {
    std::int32_t displacement;
    std::memcpy(&displacement, reinterpret_cast<const void*>(site + 1), 4);
    return site + 5 + static_cast<std::uint32_t>(displacement);
}

SiteCall call_site(std::uintptr_t address, const Registers& load) {
    RawSiteCall raw{};
    standin_call_site_raw(address, &load, &raw);
    SiteCall result{load, raw.after};
    result.before.esp = raw.esp_at_call;
    return result;
}

const RoutineLog& per_frame_log() { return frame_log; }
const RoutineLog& list_building_log() { return list_log; }
const std::string& last_scan_pattern() { return scan_pattern; }

void set_host_list(const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<host::TrackRecord>> records;
    for (const std::string& name : names) {
        auto record = std::make_unique<host::TrackRecord>();
        std::strncpy(record->name, name.c_str(), sizeof record->name - 1);
        if (!records.empty())
            records.back()->next = record.get();
        records.push_back(std::move(record));
    }
    host::at<host::TrackRecord*>(host::track_list_head) = records.empty() ? nullptr : records.front().get();
    host::at<std::uint32_t>(host::track_count) = static_cast<std::uint32_t>(records.size());
    track_records = std::move(records);
}

std::vector<std::string> host_list_names() {
    std::vector<std::string> names;
    for (const host::TrackRecord* record = host::at<host::TrackRecord*>(host::track_list_head);
         record != nullptr; record = record->next)
        names.emplace_back(record->name);
    return names;
}

void set_stream_length(std::int32_t length) { stream_length = length; }
const std::vector<StreamCall>& stream_queries() { return queries; }
const std::vector<StreamCall>& stream_positions() { return positions; }
void clear_stream_logs() {
    queries.clear();
    positions.clear();
}

void install_other_plugin_hook() {
    standin_other_plugin_next = call_target(host::frame_call_site);
    redirect_call(host::frame_call_site, other_plugin_routine());
}

int other_plugin_runs() { return static_cast<int>(standin_other_plugin_runs); }

std::uintptr_t other_plugin_routine() {
    return reinterpret_cast<std::uintptr_t>(&standin_other_plugin_hook);
}

} // namespace standin

extern "C" {
std::uint32_t standin_other_plugin_runs;
std::uint32_t standin_other_plugin_next;
}
