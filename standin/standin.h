// A stand-in for gta3.exe 1.0 inside a test program: it owns the host's
// fixed addresses, puts real x86 code and data at the places the module
// reads, patches and calls, and loads the module the way an ASI loader does.
//
// A test program that links this library is laid out so that its own image
// covers 0x00401000-0x00961000 (see standin/CMakeLists.txt). Typical use:
//
//     standin::install();                 // host code, data, protections
//     standin::WorkDir dir;               // fresh folder, made current
//     dir.write_file("tunebridge.cfg", "shuffle 1\r\n");
//     auto before = standin::snapshot();
//     HMODULE module = standin::load_module();
//     standin::call_site(host::frame_call_site, {});  // one host frame
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// --- The host range ---------------------------------------------------------

inline constexpr std::uintptr_t range_begin = 0x00401000;
inline constexpr std::uintptr_t range_end = 0x00961000;
inline constexpr std::size_t page_size = 0x1000;

// What the stand-in's executable holds at the places the module checks
// before it writes; the defaults are those of the 1.0 build.
struct HostBuild {
    std::array<std::uint8_t, 4> entry_point_bytes = {0x55, 0x89, 0xE5, 0x53};
    // False: the site calls its routine through a register instead
    // (mov eax, routine; call eax), as another build might.
    bool frame_call_relative = true;
    bool list_build_call_relative = true;
};

// Writes the host's code and data and gives every page the protection of a
// real executable. Aborts when the test program is not laid out over the host
// range. May be called again to start over.
void install(const HostBuild& build = {});

// Where the five-byte relative call at site leads.
std::uintptr_t call_target(std::uintptr_t site);

// The value in the host's stream handle after install.
inline constexpr std::uint32_t stream_handle_value = 0x5EA1F00D;

// --- Calling host code --------------------------------------------------------

struct Registers {
    std::uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp;
};

// Distinct values for every register, none of them a valid address.
inline constexpr Registers marked_registers = {
    0xA0A0A0A1, 0xB0B0B0B2, 0xC0C0C0C3, 0xD0D0D0D4,
    0x51515155, 0xD1D1D1D6, 0xE0E0E0E7, 0};

struct SiteCall {
    Registers before; // as loaded; esp is its value at the call
    Registers after;  // right after the call returned
};

// Loads every register but ESP from load, calls address and records what the
// registers hold when it returns. The helper's own frame survives a callee
// that leaves the stack unbalanced.
SiteCall call_site(std::uintptr_t address, const Registers& load = marked_registers);

// --- What the host routines saw ---------------------------------------------

struct RoutineLog {
    int runs;
    Registers seen; // registers at the routine's entry, on its last run
};

// The per-frame routine (0x0057E6D0).
const RoutineLog& per_frame_log();
// The list-building routine (0x00565B40).
const RoutineLog& list_building_log();
// What the list-building routine last handed FindFirstFileA.
const std::string& last_scan_pattern();

// --- The host's track list ----------------------------------------------------

// Builds the host list from names directly, count included, as the
// list-building routine would have.
void set_host_list(const std::vector<std::string>& names);
// The names of the host list, walked from its head.
std::vector<std::string> host_list_names();

// --- The host's stream routines -----------------------------------------------

struct StreamCall {
    std::uint32_t handle;
    std::int32_t position; // stream_set_position only
};

// The length stream_query reports (5000 after install).
void set_stream_length(std::int32_t length);
const std::vector<StreamCall>& stream_queries();
const std::vector<StreamCall>& stream_positions();
// Empties both logs but keeps their room, so that a long run that clears
// them after every call logs without allocating.
void clear_stream_logs();

// --- Another plugin that hooked the per-frame call before the module ------

// Redirects the per-frame call site to the other plugin's routine, which
// counts its runs and goes on to what the site called before.
void install_other_plugin_hook();
int other_plugin_runs();
// The routine's address (to find it at the site or behind a chain).
std::uintptr_t other_plugin_routine();

// --- Inspecting the host range ----------------------------------------------

using Snapshot = std::vector<std::uint8_t>;
Snapshot snapshot();

struct Span {
    std::uintptr_t address;
    std::size_t length;
};

// Addresses whose byte differs from before and lies in none of allowed.
std::vector<std::uintptr_t> changed_bytes(const Snapshot& before,
                                          const std::vector<Span>& allowed = {});

// The protection of every page of the host range; a copy-on-write page
// counts as the writable page it is.
using ProtectionMap = std::vector<DWORD>;
ProtectionMap protection_map();
DWORD protection_at(std::uintptr_t address);
// Pages whose protection differs from before.
std::vector<std::uintptr_t> pages_with_changed_protection(const ProtectionMap& before);

// Renders addresses in hex for a failure message (the first few of them).
std::string describe(const std::vector<std::uintptr_t>& addresses);

// --- Failing protection changes ----------------------------------------------

// From now on VirtualProtect (KERNEL32's, which the module imports) fails
// for any range that overlaps span; other ranges are served as usual. Call
// after install.
void refuse_protection_changes(const Span& span);

// --- The loader's side ----------------------------------------------------------

// A fresh folder under the Windows temp path, made the current directory for
// its lifetime (the ASI loader's doing while it loads a plugin); removed with
// everything in it at the end.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::string& path() const { return path_; }
    // Relative to the folder; missing parent folders are created.
    void write_file(const std::string& name, const std::string& bytes) const;
    // An MP3 file of a few bytes under MP3\ (or under folder).
    void add_track(const std::string& name, const std::string& folder = "MP3\\") const;

private:
    std::string path_;
    std::string previous_;
};

// The module's path, given to the test program on its command line; forward
// slashes are taken as backslashes.
void set_module_path(const std::string& path);
const std::string& module_path();

// LoadLibraryA of the module; null when it did not load.
HMODULE load_module();
// The module's image as loaded: [base, base + SizeOfImage).
Span module_image(HMODULE module);

// Points the module's import of name (from dll) at replacement, to watch or
// stand in for a system call; returns what the slot held before, null when
// the module does not import it.
void* redirect_import(HMODULE module, const char* dll, const char* name, void* replacement);

// A key press (down and up) through SendInput.
void press_key(WORD virtual_key);

// Moves the calling thread to a desktop of its own. Wine keeps one key state
// per desktop for all of its processes, so on the shared desktop a press made
// here can be taken by another process's GetAsyncKeyState, and the other way
// round. Call before the thread has a window.
void use_own_desktop();

} // namespace standin
