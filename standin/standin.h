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
//     standin::call_site(host::list_build_call_site);  // the game builds its list
//     standin::set_virtual_position(0);
//     standin::tune_in();                             // the radio switches to MP3
//     standin::frame();                               // one host frame
//     standin::screen_title();                        // what the player reads
#pragma once

#include <windows.h>

#include "host/host.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
    // Where another build's entry point starts with the same bytes as 1.0's
    // (host::entry_point_1_1, host::entry_point_steam); 0 for none.
    std::uintptr_t other_entry_point = 0;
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

// --- One frame of the game -----------------------------------------------------

struct DrawnTitle {
    std::string text;   // UTF-8, one glyph a unit (see draw)
    bool read_past_end; // the renderer scanned on past the text's end
};

// What the game runs once a frame around the title: its window's messages
// dispatched (dispatch_messages), the per-frame call site, and then, while
// the display countdown is non-zero, the title drawing and its countdown
// code (dec byte [countdown], unless patched out). Returns what the frame
// drew; nothing when the countdown was zero.
std::optional<DrawnTitle> frame();

// What is on screen now: the drawn title while the countdown is non-zero,
// else the empty string.
std::string screen_title();

// --- The game's text renderer ------------------------------------------------------

// Glyphs for what the game's font cannot draw. Neither is a letter any title
// could hold in the game's font.
inline constexpr char no_glyph[] = "\xE2\x96\xA1";         // U+25A1: a cell with no glyph
inline constexpr char outside_the_font[] = "\xE2\x96\x92"; // U+2592: outside the width table

// The units as the game's renderer draws them, up to the first zero unit or
// the end of units (taken as followed by a zero unit):
// - 0x20-0x7D draw as themselves, but for 0x5F, the game's cell for "º";
// - 128-177 draw as the game's accented letters, À 128 ... ´ 177;
// - 0x7F and 178-0xDF are cells with no glyph: no_glyph;
// - codes past 0xDF, where the width table ends, and below 0x20:
//   outside_the_font;
// - "~" starts a token that runs to the next "~": "~n~" or "~N~" is a new
//   line ("\n"), every other token (colours, markup) draws nothing. A "~"
//   with no closing "~" before the end makes the renderer scan on through
//   memory: read_past_end, with the text drawn before it.
DrawnTitle draw(const std::u16string& units);

// The host's title buffer (host::title_buffer) as drawn; read_past_end too
// when none of its 90 units is zero.
DrawnTitle drawn_title();

// --- What the host routines saw ---------------------------------------------

struct RoutineLog {
    int runs;
    Registers seen; // registers at the routine's entry, on its last run
};

// What the host routines leave in the registers a C function may change
// (EAX, ECX, EDX) when they return; the others they keep.
inline constexpr Registers routine_results = {0x0E5A0001, 0, 0x0E5C0003, 0x0E5D0004, 0, 0, 0, 0};

// The registers as the host code right behind a patched site found them, the
// last time it ran: behind the per-frame and the list-build call sites,
// behind the advance site's index increment, and where the title drawing
// goes on after the title source site (0x1E bytes past its seven bytes).
// Every site but the title's leaves them all as they were before it, but for
// a routine's results; the title site loads EBX with the text to draw.
const Registers& registers_behind(std::uintptr_t site);

// The per-frame routine (0x0057E6D0).
const RoutineLog& per_frame_log();
// The list-building routine (0x00565B40).
const RoutineLog& list_building_log();
// What the list-building routine last handed FindFirstFileA.
const std::string& last_scan_pattern();

// --- The host's track list ----------------------------------------------------
//
// The list-building routine scans every entry of the folder (<folder>*), in
// the order FindFirstFileA/FindNextFileA give, and keeps each one the model
// of the game's audio library opens as a stream. Under Wine 8 on this machine
// that order is the names sorted without regard to case, as NTFS gives them
// ("0.mp3", "10.mp3", "9.mp3", "a b.mp3", "aa.mp3", "Alpha.mp3", "B.mp3",
// "beta.mp3", "zeta.mp3", "_x.mp3", "~x.mp3"), whatever order the files were
// written in; another file system may give another (FAT: roughly creation
// order), so a test takes the order from host_list_names().
//
// - Every entry is tried, directories, "." and ".." too; they never open as
//   a stream. The scan calls FindFirstFileA, FindNextFileA and FindClose
//   through the test program's own import table, as the game calls them
//   through its own, and joins the folder and each name in a buffer of
//   2 * MAX_PATH characters.
// - Starting a track (the code behind the advance site) joins the folder and
//   a plain record's name in a buffer of MAX_PATH characters, as the game
//   does: a joined path of more than 259 characters fails the test there.
// - An entry whose name ends in ".lnk" (lower case only) is a shortcut: it
//   is resolved (resolve_shortcut) and its record keeps the .lnk's own name,
//   with the target path, or the .lnk path itself (folder + name) when it
//   does not resolve, in a buffer of shortcut_target_room characters behind
//   shortcut_target. Plain files have a null shortcut_target.
// - The audio library opens the target for a shortcut, folder + name for a
//   plain file. It refuses what cannot be opened, empty files, and files
//   whose first bytes are neither an ID3v2 header ("ID3") nor an MPEG frame
//   sync (0xFF, then a byte with its top three bits set).
// - Each record's length_ms is track_length_ms of the opened file's size;
//   stream_start_ms is the sum of the lengths before it.

inline constexpr std::size_t shortcut_target_room = host::shortcut_target_room;
inline constexpr std::uint32_t minimum_track_length_ms = 1000;

// The length of a track file of size bytes: a 128 kbit/s stream (16 bytes a
// millisecond), at least minimum_track_length_ms.
std::uint32_t track_length_ms(std::uint64_t size);

struct HostTrack {
    std::string name;
    std::optional<std::string> shortcut_target; // none: a plain file
    std::uint32_t length_ms = minimum_track_length_ms;
};

// Builds the host list directly, count included, as the list-building
// routine would have: plain files of minimum_track_length_ms each, or the
// given tracks (a target is cut to shortcut_target_room - 1 characters).
void set_host_list(const std::vector<std::string>& names);
void set_host_tracks(const std::vector<HostTrack>& tracks);
// The records and the names of the host list, walked from its head.
std::vector<const host::TrackRecord*> host_records();
std::vector<std::string> host_list_names();

// What the host's resolver makes of a .lnk file: the target path of a shell
// link (IShellLinkA, at most shortcut_target_room - 1 characters); none when
// the file is no shortcut or has no path.
std::optional<std::string> resolve_shortcut(const std::string& path);

// --- The virtual stream and tune-in ---------------------------------------------
//
// All tracks back to back in list order, each from its stream_start_ms for
// its length_ms, looping: a position (in milliseconds, from the game's
// start) falls into one track. It keeps running while the player listens to
// other stations, and starts at a time-derived point at install (the tick
// count), so a test sets it. When the game starts the track at the current
// index (the code right behind the advance site, run at every track's end,
// a skipped track's too), the position moves to the start of that track's
// slot; a skip's move of the stream does not move it, the end that follows
// does. The playing stream's length (set_stream_length) stays apart from the
// records' lengths.

void set_virtual_position(std::uint64_t ms);
std::uint64_t virtual_position();
// Time going by: the position moves on; no track ends on its own account.
void pass_time(std::uint64_t ms);

struct StreamPoint {
    std::uint32_t index;     // of the track the position falls into
    std::uint32_t offset_ms; // how far into that track
};
// Where the virtual position lies in the host list now; none when the list
// is empty or no record covers it.
std::optional<StreamPoint> stream_point();

// The player switches to the MP3 station: the current index is set to the
// track at the virtual position and the player-active flag to 1, without
// passing the advance site. Nothing is written when stream_point() is none.
std::optional<StreamPoint> tune_in();
// The player leaves the station: the player-active flag is 0.
void tune_away();

// --- The host's stream routines -----------------------------------------------

struct StreamCall {
    std::uint32_t handle;
    std::int32_t position; // stream_set_position only
};

// The length stream_query reports (5000 after install).
void set_stream_length(std::int32_t length);
// The position in the playing stream that stream_query reports (0 after
// install).
void set_stream_current(std::int32_t ms);
const std::vector<StreamCall>& stream_queries();
const std::vector<StreamCall>& stream_positions();
// Empties both logs but keeps their room, so that a long run that clears
// them after every call logs without allocating.
void clear_stream_logs();

// --- The stream volume ----------------------------------------------------------
//
// The game's music manager sets the playing stream's volume (0..127) on each
// service pass through its import of _AIL_set_stream_volume@8 from
// mss32.dll, with the station's volume folded in: 100 while it plays, 25
// while the radio is ducked or retuning, 0 when muted. The test program
// imports the call from the stand-in mss32.dll (built beside it) by that
// decorated name, so the module finds the import in the executable as in the
// game; the DLL records every volume it is given, per stream handle.

inline constexpr std::int32_t volume_playing = 100;
inline constexpr std::int32_t volume_retuning = 25;
inline constexpr std::int32_t volume_muted = 0;

// One service pass: the game's call through its import table with volume,
// for the MP3 player's stream (stream_handle_value) or another.
void service_pass(std::int32_t volume = volume_playing, std::uint32_t stream = stream_handle_value);
// Every volume the stand-in mss32.dll was given for stream, in order (since
// install).
std::vector<std::int32_t> stream_volumes(std::uint32_t stream = stream_handle_value);
void clear_stream_volumes();
// The test program's import slot of the call, and the DLL's own function.
std::uintptr_t* stream_volume_slot();
std::uintptr_t mss32_set_stream_volume();

// Another plugin that hooked the call in the import slot before the module:
// it counts its calls and passes each on to what the slot held.
void install_other_plugin_volume_hook();
int other_plugin_volume_calls();
std::uintptr_t other_plugin_volume_hook_address();

// --- Another plugin that hooked a call site before the module ----------------

// Redirects the call at site (host::frame_call_site or
// host::list_build_call_site) to the other plugin's routine for that site,
// which counts its runs and goes on to what the site called before.
void install_other_plugin_hook(std::uintptr_t site = host::frame_call_site);
int other_plugin_runs(std::uintptr_t site = host::frame_call_site);
// The routine's address (to find it at the site or behind a chain).
std::uintptr_t other_plugin_routine(std::uintptr_t site = host::frame_call_site);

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
    // A real shell link (IShellLinkA::SetPath, IPersistStream::Save) to target
    // under MP3\ (or under folder); a relative target is taken from the
    // current directory. Aborts unless it resolves to that target again:
    // Wine 8 keeps no target of more than 259 characters (one comes back as
    // a short garbled path), so set such a target with set_host_tracks.
    void add_shortcut(const std::string& name, const std::string& target,
                      const std::string& folder = "MP3\\") const;

private:
    std::string path_;
    std::string previous_;
};

// The bytes of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

// Removes folder, with everything in it, once this process has ended: a
// module it loaded stays loaded, its file locked, until then. A copy of the
// program does it, started with TUNEBRIDGE_REMOVE_AFTER in its environment,
// which makes it do that alone, before main.
void remove_when_this_process_ends(const std::string& folder);

// The module's path, given to the test program on its command line; forward
// slashes are taken as backslashes.
void set_module_path(const std::string& path);
const std::string& module_path();

// LoadLibraryA of the module; null when it did not load.
HMODULE load_module();
// The module's image as loaded: [base, base + SizeOfImage).
Span module_image(HMODULE module);

// The loader's detach notice to the module, as an unload (FreeLibrary) gives
// it; the module stays in memory.
void send_detach_notice(HMODULE module);

// The slot through which module's calls of name (from dll) go; null when it
// does not import it. The test program's own (GetModuleHandle(nullptr)) are
// the game's.
void* const* import_slot(HMODULE module, const char* dll, const char* name);

// Points the module's import of name (from dll) at replacement, to watch or
// stand in for a system call; returns what the slot held before, null when
// the module does not import it.
void* redirect_import(HMODULE module, const char* dll, const char* name, void* replacement);

// A key press (down and up) through SendInput.
void press_key(WORD virtual_key);
// One key event through SendInput; several downs before the up are the
// keyboard's auto-repeat. Wine handles it asynchronously: a query right
// after it may not see it yet.
void send_key(WORD virtual_key, bool down);

// --- The game's window ---------------------------------------------------------
//
// The game has a window of its own, in the foreground while the player
// plays; install() moves the thread to its own desktop, makes the window
// there, puts its handle at host::game_window and brings it to the front.
// Wine needs its Graphics driver set to null for any window (tools/wine-run
// does that for the project's prefix). Its procedure, the game's, takes the
// key messages for itself (the game reads its keyboard from them) and leaves
// every other one to the system.

HWND game_window();
WNDPROC game_window_procedure();

// What the game's main loop does before each frame: dispatches every message
// waiting for the thread's windows. frame() does it first.
void dispatch_messages();

// Another plugin's procedure for the game's window, put in front of the one
// there now (SetWindowLongA); it passes every message on.
void install_other_plugin_window_procedure();
WNDPROC other_plugin_window_procedure();

// From now on (the lists emptied) the game's procedure and the other
// plugin's record every message they get.
struct WindowMessage {
    UINT message;
    WPARAM wparam;
    bool operator==(const WindowMessage& other) const {
        return message == other.message && wparam == other.wparam;
    }
};
void watch_window_messages();
const std::vector<WindowMessage>& game_window_messages();
const std::vector<WindowMessage>& other_plugin_window_messages();
// Brings the game's window to the front, and waits until it is there.
void bring_game_to_front();

// Another program's window in front of the game's while this lives, on the
// same desktop; the game's comes back to the front at its end.
class OtherProgramInFront {
public:
    OtherProgramInFront();
    ~OtherProgramInFront();
    OtherProgramInFront(const OtherProgramInFront&) = delete;
    OtherProgramInFront& operator=(const OtherProgramInFront&) = delete;

private:
    HANDLE process_ = nullptr;
    HANDLE done_ = nullptr;
    bool running_ = false;
};

// --- A pad -----------------------------------------------------------------------
//
// The stand-in XInput DLL (xinput1_4.dll beside the test program, loaded in
// place of Wine's own with WINEDLLOVERRIDES=xinput1_4=n): four slots, none
// connected at first. These load it into the test program, which is where
// the module finds it too.

// A controller plugged into slot user (0-3), no button down; or unplugged.
void connect_pad(DWORD user, bool connected = true);
// The buttons (XINPUT_GAMEPAD_* bits) and triggers of the controller in user.
void set_pad(DWORD user, WORD buttons, BYTE left_trigger = 0, BYTE right_trigger = 0);
// XInputGetState calls so far, the module's and anyone's.
long pad_queries();

// Moves the calling thread to a desktop of its own, once (install() does it).
// Wine keeps one key state and one foreground window per desktop for all of
// its processes, so on the shared desktop a press made here can be taken by
// another process's GetAsyncKeyState, another test's window can take the
// front, and the other way round. Call before the thread has a window.
void use_own_desktop();

} // namespace standin
