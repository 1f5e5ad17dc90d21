// The host: gta3.exe 1.0. Every place in its process that the module reads,
// writes or calls, and the layout of the one host record it walks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// --- Build identity -------------------------------------------------------

// Entry point of the 1.0 executable.
inline constexpr std::uintptr_t entry_point = 0x005C1E70;
// The first instructions there (push ebp; mov ebp, esp; push ebx) on 1.0.
inline constexpr std::uint8_t entry_point_bytes[4] = {0x55, 0x89, 0xE5, 0x53};
// Entry points of the builds the module does not support, which start with
// the same bytes: 1.1, and the Steam edition once it is unpacked.
inline constexpr std::uintptr_t entry_point_1_1 = 0x005C2130;
inline constexpr std::uintptr_t entry_point_steam = 0x005C6FD0;
// First byte of a five-byte relative call.
inline constexpr std::uint8_t call_opcode = 0xE8;
// One-byte no-operation.
inline constexpr std::uint8_t nop_opcode = 0x90;

// --- Objects --------------------------------------------------------------

// Number of tracks in the MP3 list (unsigned 32-bit).
inline constexpr std::uintptr_t track_count = 0x0095CC00;
// Pointer to the first TrackRecord, null for none.
inline constexpr std::uintptr_t track_list_head = 0x008E2C7C;
// Index of the current track, 0 for the first record (unsigned 32-bit).
inline constexpr std::uintptr_t current_track_index = 0x008F2558;
// The player's title: 90 UTF-16 units, zero-terminated; read-only page.
inline constexpr std::uintptr_t title_buffer = 0x0061BDF0;
inline constexpr std::size_t title_buffer_size = 180;
// Frames left to show the title (byte); 60 starts a new showing.
inline constexpr std::uintptr_t display_countdown = 0x00650BA1;
// Non-zero while the MP3 player plays (byte).
inline constexpr std::uintptr_t player_active = 0x0095CD94;
// Handle of the playing stream (32-bit).
inline constexpr std::uintptr_t stream_handle = 0x00709C50;
// Holds the address of stream_query (stdcall: handle, &length, &position; in ms).
inline constexpr std::uintptr_t stream_query_slot = 0x0061D5CC;
// Holds the address of stream_set_position (stdcall: handle, position).
inline constexpr std::uintptr_t stream_position_slot = 0x0061D668;
// The MP3 folder text the list-building routine scans.
inline constexpr std::uintptr_t folder_text = 0x009405CC;
inline constexpr std::size_t folder_text_size = 260;
// The three title layout values (single precision, writable data).
inline constexpr std::uintptr_t layout_font_size = 0x0060D444;
inline constexpr std::uintptr_t layout_middle = 0x0060D43C;
inline constexpr std::uintptr_t layout_pos_y = 0x0060D44C;
// The game's window (HWND), the first field of its platform record; its
// messages are dispatched in the game's main loop before each frame.
inline constexpr std::uintptr_t game_window = 0x0072CF60;
// The MP3 station's record in the music manager (station 9 of the 12-byte
// records from 0x008F3970): its length in ms (32-bit), copied from the
// sample manager's total once at start-up; a tune-in divides by it.
inline constexpr std::uintptr_t mp3_station_length = 0x008F39DC;
// Its position in the virtual stream in ms (32-bit), stored whenever the
// player leaves the station, opens the menu or an announcement cuts in.
inline constexpr std::uintptr_t mp3_station_position = 0x008F39E0;
// The pause-mode clock's value when that position was stored (32-bit).
inline constexpr std::uintptr_t mp3_station_tick = 0x008F39E4;
// The game's pause-mode clock in ms (32-bit), which the station ticks follow.
inline constexpr std::uintptr_t pause_mode_clock = 0x005F7614;

// --- Routines -------------------------------------------------------------

// Builds the MP3 track list; no stack arguments.
inline constexpr std::uintptr_t list_building_routine = 0x00565B40;
// The station name display, called once a frame; a member function (ECX).
inline constexpr std::uintptr_t per_frame_routine = 0x0057E6D0;
// Frees the MP3 track list from the game's own heap, then zeroes its head
// and count; no stack arguments. The game calls it only at its end.
inline constexpr std::uintptr_t list_free_routine = 0x00566380;

// --- Imports --------------------------------------------------------------

// The Miles Sound System's stream volume call (stdcall: stream handle, volume
// 0..127), which the executable imports by its decorated name; the sample
// manager calls it on each service pass of the music.
inline constexpr char stream_volume_dll[] = "mss32.dll";
inline constexpr char stream_volume_import[] = "_AIL_set_stream_volume@8";

// --- Code sites patched at start-up --------------------------------------

// Title drawing: where the text to draw is loaded (7 bytes).
inline constexpr std::uintptr_t title_source_site = 0x0057E8CB;
// Advance: the host's 6-byte increment of the current track index.
inline constexpr std::uintptr_t advance_site = 0x00567DFA;
inline constexpr std::size_t advance_site_size = 6;
// The call of the list-building routine (5 bytes).
inline constexpr std::uintptr_t list_build_call_site = 0x00566C7D;
// A byte of the title drawing code that is cleared (1 byte).
inline constexpr std::uintptr_t title_flag_site = 0x0057E970;
// The title countdown code (6 bytes).
inline constexpr std::uintptr_t countdown_code_site = 0x0057E913;
inline constexpr std::size_t countdown_code_size = 6;
// The call of the per-frame routine (5 bytes).
inline constexpr std::uintptr_t frame_call_site = 0x0048E400;
// First byte of the default MP3 folder name, read-only data (1 byte).
inline constexpr std::uintptr_t default_folder_name = 0x006049B8;
// Folder length computation inside the list-building routine (16 bytes).
inline constexpr std::uintptr_t folder_length_site = 0x00565B4A;
inline constexpr std::size_t folder_length_size = 16;

// --- Records --------------------------------------------------------------

// One track of the host's MP3 list.
struct TrackRecord {
    char name[260];                // file name inside the MP3 folder
    std::uint32_t length_ms;       // the track's length in milliseconds
    std::uint32_t stream_start_ms; // sum of the lengths before it: its start in the virtual stream
    TrackRecord* next;             // null at the end of the list
    const char* shortcut_target;   // target path when the file is a shortcut, else null
};
// Room of the text behind shortcut_target, its zero included.
inline constexpr std::size_t shortcut_target_room = 520;

static_assert(sizeof(void*) == 4, "the host is a 32-bit process");
static_assert(offsetof(TrackRecord, name) == 0);
static_assert(offsetof(TrackRecord, length_ms) == 260);
static_assert(offsetof(TrackRecord, stream_start_ms) == 264);
static_assert(offsetof(TrackRecord, next) == 268);
static_assert(offsetof(TrackRecord, shortcut_target) == 272);
static_assert(sizeof(TrackRecord) == 276);

// A host object of type T at its fixed address.
template <typename T>
inline T& at(std::uintptr_t address) {
    return *reinterpret_cast<T*>(address);
}

} // namespace host
