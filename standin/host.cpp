// The host's code and data as the stand-in lays them out, and the C++ side
// of the host routines.
#include "host/host.h"
#include "standin/machine.h"
#include "standin/standin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>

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
              host::entry_point_1_1 < code_end && host::entry_point_steam < code_end &&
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
    // mov eax/ecx/edx, routine_results: what a C function may leave there.
    Code& set_results() {
        return bytes({0xB8})
            .dword(routine_results.eax)
            .bytes({0xB9})
            .dword(routine_results.ecx)
            .bytes({0xBA})
            .dword(routine_results.edx);
    }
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

// A host record and, for a shortcut only, the room for its target: the
// records stay as compact as the game's, which the module walks.
struct HeldTrack {
    host::TrackRecord record;
    std::unique_ptr<char[]> target;
};

RoutineLog frame_log;
RoutineLog list_log;
// Behind the frame call, the list-build call, the advance and the title
// source sites.
Registers behind_sites[4];
constexpr std::uintptr_t patched_sites[4] = {host::frame_call_site, host::list_build_call_site,
                                             host::advance_site, host::title_source_site};
// Where the title drawing goes on behind the title source site (its jump
// skips 0x1E bytes), and where the stand-in records the registers, clear of
// the countdown code that follows.
constexpr std::uintptr_t title_drawing_continues = host::title_source_site + 7 + 0x1E;
constexpr std::uintptr_t title_drawing_records = 0x00566000;
std::string scan_pattern;
// The folder of the last scan, which the game starts its tracks from; empty
// before the first.
std::string scan_folder;
std::vector<std::unique_ptr<HeldTrack>> track_records;
std::uint64_t virtual_ms = 0;

std::int32_t stream_length = 5000;
std::int32_t stream_current = 0;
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

// The model of the game's audio library opening a file as a stream: the
// track's length, none when it refuses the file. The path goes through the
// wide call, as the C runtime's fopen does: under Wine that opens a relative
// path past MAX_PATH too, where the ANSI call refuses it.
std::optional<std::uint32_t> open_stream(const std::string& path) {
    const int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide_path(static_cast<std::size_t>(units > 0 ? units : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide_path.data(), units);
    HANDLE file = CreateFileW(wide_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::uint8_t head[3] = {};
    DWORD got = 0;
    LARGE_INTEGER size = {};
    const bool read =
        ReadFile(file, head, sizeof head, &got, nullptr) && GetFileSizeEx(file, &size);
    CloseHandle(file);
    const bool id3v2 = got == 3 && std::memcmp(head, "ID3", 3) == 0;
    const bool frame_sync = got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
    if (!read || !(id3v2 || frame_sync))
        return std::nullopt;
    return track_length_ms(static_cast<std::uint64_t>(size.QuadPart));
}

bool is_shortcut_name(const std::string& name) {
    static const std::string extension = ".lnk";
    return name.size() >= extension.size() &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

[[noreturn]] void fail(const char* what);

// The game joins folder and name in a buffer of room characters: the
// stand-in stops, failing the test, where that buffer would overflow.
void check_joined_fits(const char* folder, const char* name, std::size_t room, const char* where) {
    const std::size_t length = std::strlen(folder) + std::strlen(name);
    if (length < room)
        return;
    std::fprintf(stderr, "stand-in host: %s%s is %zu characters, past the %zu of the %s\n", folder,
                 name, length, room - 1, where);
    fail("a joined path overflows the game's buffer");
}

// The scan proper, with the folder length the routine's own code (or the
// module's patch of it) put in EAX. Every entry the walk gives is tried,
// folders too, its name appended to the folder as it is: the folder text
// ends in a backslash. The calls go through the program's own import table,
// as the game's do.
void __cdecl build_list(std::uint32_t folder_length) {
    const char* folder_text = &host::at<const char>(host::folder_text);
    const std::string folder(folder_text,
                             std::min<std::size_t>(folder_length, host::folder_text_size));
    scan_pattern = folder + "*";
    scan_folder = folder;

    std::vector<HostTrack> tracks;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(scan_pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            check_joined_fits(folder.c_str(), found.cFileName, 2 * MAX_PATH, "list build's buffer");
            HostTrack track{found.cFileName, std::nullopt};
            const std::string path = folder + track.name;
            if (is_shortcut_name(track.name))
                track.shortcut_target = resolve_shortcut(path).value_or(path);
            const std::optional<std::uint32_t> length =
                open_stream(track.shortcut_target.value_or(path));
            if (!length)
                continue;
            track.length_ms = *length;
            tracks.push_back(std::move(track));
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    set_host_tracks(tracks);
}

// The code behind the advance site: the game starts the track at the current
// index, and the virtual stream follows it to the start of its slot. An index
// past the list finds no track and leaves the position alone. The host's own
// records are taken by index: a walk down a long list would weigh on every
// measurement of an advance.
void __cdecl start_current_track() {
    const std::uint32_t index = host::at<std::uint32_t>(host::current_track_index);
    if (index >= track_records.size())
        return;
    const host::TrackRecord& record = track_records[index]->record;
    if (record.shortcut_target == nullptr)
        check_joined_fits(scan_folder.c_str(), record.name, MAX_PATH, "start of a track's buffer");
    virtual_ms = record.stream_start_ms;
}

std::int32_t __stdcall stream_query(std::uint32_t handle, std::int32_t* length, std::int32_t* other) {
    queries.push_back({handle, 0});
    *length = stream_length;
    *other = stream_current;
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
    if (build.other_entry_point != 0)
        Code(build.other_entry_point)
            .bytes(host::entry_point_bytes, sizeof host::entry_point_bytes);

    if (build.frame_call_relative)
        Code(host::frame_call_site)
            .bytes(original_frame_call, 5)
            .store_registers(behind_sites[0])
            .ret();
    else
        Code(host::frame_call_site).bytes({0xB8}).dword(host::per_frame_routine).bytes({0xFF, 0xD0}).ret();

    Code(host::per_frame_routine)
        .store_registers(frame_log.seen)
        .count(frame_log.runs)
        .set_results()
        .ret();

    if (build.list_build_call_relative)
        Code(host::list_build_call_site)
            .bytes(original_list_build_call, 5)
            .store_registers(behind_sites[1])
            .ret();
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
        .set_results()
        .ret();

    // inc dword [current track index], then the track at the index starts;
    // the host code behind the increment sees the registers first.
    Code(host::advance_site)
        .bytes({0xFF, 0x05})
        .dword(host::current_track_index)
        .store_registers(behind_sites[2])
        .call_function(reinterpret_cast<const void*>(&start_current_track))
        .ret();

    // lea ebx, [esp + 0x80]: where the title drawing takes its text from;
    // then on to where the drawing goes on.
    Code(host::title_source_site)
        .bytes({0x8D, 0x9C, 0x24, 0x80, 0x00, 0x00, 0x00})
        .jmp(title_drawing_continues);
    Code(title_drawing_continues).jmp(title_drawing_records);
    Code(title_drawing_records).store_registers(behind_sites[3]).ret();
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
    for (Registers& behind : behind_sites)
        behind = {};
    scan_pattern.clear();
    scan_folder.clear();
    track_records.clear();
    // The game starts its radio at a point taken from the clock.
    virtual_ms = GetTickCount();
    stream_length = 5000;
    stream_current = 0;
    queries.clear();
    positions.clear();
    clear_stream_volumes();
    for (std::uint32_t& runs : standin_other_plugin_runs)
        runs = 0;

    write_code(build);
    write_data();

    for (const PageRange& range : page_ranges)
        protect(range.begin, range.end, range.protection);
    FlushInstructionCache(GetCurrentProcess(), standin_host_image, range_end - range_begin);
    use_own_desktop();
    host::at<HWND>(host::game_window) = game_window();
    bring_game_to_front();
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
const Registers& registers_behind(std::uintptr_t site) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (patched_sites[i] == site)
            return behind_sites[i];
    }
    fail("no registers are recorded behind that site");
}
const RoutineLog& list_building_log() { return list_log; }
const std::string& last_scan_pattern() { return scan_pattern; }

std::uint32_t track_length_ms(std::uint64_t size) {
    constexpr std::uint64_t bytes_a_ms = 128000 / 8 / 1000;
    return static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(size / bytes_a_ms, minimum_track_length_ms, UINT32_MAX));
}

void set_host_list(const std::vector<std::string>& names) {
    std::vector<HostTrack> tracks;
    for (const std::string& name : names)
        tracks.push_back({name, std::nullopt});
    set_host_tracks(tracks);
}

void set_host_tracks(const std::vector<HostTrack>& tracks) {
    std::vector<std::unique_ptr<HeldTrack>> held;
    std::uint32_t start = 0;
    for (const HostTrack& track : tracks) {
        auto next = std::make_unique<HeldTrack>();
        host::TrackRecord& record = next->record;
        std::strncpy(record.name, track.name.c_str(), sizeof record.name - 1);
        record.length_ms = track.length_ms;
        record.stream_start_ms = start;
        start += track.length_ms;
        if (track.shortcut_target) {
            next->target = std::make_unique<char[]>(shortcut_target_room);
            std::strncpy(next->target.get(), track.shortcut_target->c_str(),
                         shortcut_target_room - 1);
            record.shortcut_target = next->target.get();
        }
        if (!held.empty())
            held.back()->record.next = &record;
        held.push_back(std::move(next));
    }
    host::at<host::TrackRecord*>(host::track_list_head) =
        held.empty() ? nullptr : &held.front()->record;
    host::at<std::uint32_t>(host::track_count) = static_cast<std::uint32_t>(held.size());
    track_records = std::move(held);
}

std::vector<const host::TrackRecord*> host_records() {
    std::vector<const host::TrackRecord*> records;
    for (const host::TrackRecord* record = host::at<host::TrackRecord*>(host::track_list_head);
         record != nullptr; record = record->next)
        records.push_back(record);
    return records;
}

std::vector<std::string> host_list_names() {
    std::vector<std::string> names;
    for (const host::TrackRecord* record : host_records())
        names.emplace_back(record->name);
    return names;
}

void set_virtual_position(std::uint64_t ms) {
    virtual_ms = ms;
}
std::uint64_t virtual_position() {
    return virtual_ms;
}
void pass_time(std::uint64_t ms) {
    virtual_ms += ms;
}

std::optional<StreamPoint> stream_point() {
    const std::vector<const host::TrackRecord*> records = host_records();
    if (records.empty())
        return std::nullopt;
    const std::uint64_t loop =
        std::uint64_t{records.back()->stream_start_ms} + records.back()->length_ms;
    if (loop == 0)
        return std::nullopt;
    const std::uint64_t at = virtual_ms % loop;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const host::TrackRecord& record = *records[i];
        if (at >= record.stream_start_ms && at - record.stream_start_ms < record.length_ms)
            return StreamPoint{static_cast<std::uint32_t>(i),
                               static_cast<std::uint32_t>(at - record.stream_start_ms)};
    }
    return std::nullopt;
}

std::optional<StreamPoint> tune_in() {
    const std::optional<StreamPoint> point = stream_point();
    if (point) {
        host::at<std::uint32_t>(host::current_track_index) = point->index;
        host::at<std::uint8_t>(host::player_active) = 1;
    }
    return point;
}

void tune_away() {
    host::at<std::uint8_t>(host::player_active) = 0;
}

std::optional<DrawnTitle> frame() {
    dispatch_messages();
    call_site(host::frame_call_site);
    if (host::at<std::uint8_t>(host::display_countdown) == 0)
        return std::nullopt;
    DrawnTitle drawn = drawn_title();
    call_site(host::countdown_code_site);
    return drawn;
}

std::string screen_title() {
    return host::at<std::uint8_t>(host::display_countdown) != 0 ? drawn_title().text : "";
}

void set_stream_length(std::int32_t length) { stream_length = length; }
void set_stream_current(std::int32_t ms) { stream_current = ms; }
const std::vector<StreamCall>& stream_queries() { return queries; }
const std::vector<StreamCall>& stream_positions() { return positions; }
void clear_stream_logs() {
    queries.clear();
    positions.clear();
}

namespace {

// Which of the other plugin's routines serves site.
std::size_t other_plugin_slot(std::uintptr_t site) {
    if (site == host::frame_call_site)
        return 0;
    if (site == host::list_build_call_site)
        return 1;
    fail("the other plugin hooks the per-frame and the list-build call sites only");
}

} // namespace

void install_other_plugin_hook(std::uintptr_t site) {
    standin_other_plugin_next[other_plugin_slot(site)] = call_target(site);
    redirect_call(site, other_plugin_routine(site));
}

int other_plugin_runs(std::uintptr_t site) {
    return static_cast<int>(standin_other_plugin_runs[other_plugin_slot(site)]);
}

std::uintptr_t other_plugin_routine(std::uintptr_t site) {
    return reinterpret_cast<std::uintptr_t>(
        other_plugin_slot(site) == 0 ? &standin_other_frame_hook : &standin_other_list_build_hook);
}

} // namespace standin

extern "C" {
std::uint32_t standin_other_plugin_runs[2];
std::uint32_t standin_other_plugin_next[2];
}
