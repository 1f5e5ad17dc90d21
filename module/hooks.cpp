#include "module/hooks.h"

#include "host/host.h"
#include "module/list_build.h"
#include "module/reload.h"
#include "module/resume.h"
#include "module/rescan.h"
#include "playback/advance.h"
#include "playback/hot_keys.h"
#include "playback/stream_volume.h"

// The host reaches these through relative calls written over its own code,
// in the middle of its functions. Each gives back every register as the
// code it replaced would have left it: the host's routines' own results
// behind a call, every register behind the index increment. The module's
// logic runs between pushad and popad for that. The host routines are
// reached through variables: a relocatable module cannot call a fixed
// address directly.

std::uintptr_t list_building_target = host::list_building_routine;
std::uintptr_t per_frame_target = host::per_frame_routine;

std::uintptr_t list_free_target = host::list_free_routine;

namespace {

// The keys first, so that a track they change is followed by the title at
// once; a reload or a rescan they ask for is done before the title is drawn.
// The resume file follows what this frame played.
void after_frame() {
    poll_hot_keys();
    if (take_reload_request())
        reload_settings();
    rescan_frame(take_rescan_request());
    follow_playing_track();
    follow_resume();
}

// The game's routines keep to no calling convention the compiler knows of:
// every register is saved around them.
void call_keeping_registers(std::uintptr_t routine) {
    asm volatile("pushal\n\t"
                 "call *%0\n\t"
                 "popal"
                 :
                 : "r"(routine)
                 : "memory", "cc");
}

} // namespace

void build_list_again() {
    call_keeping_registers(reinterpret_cast<std::uintptr_t>(&list_built_entry));
}

void free_game_list() {
    call_keeping_registers(list_free_target);
}

// The list-building routine runs with every register as the host left it,
// its folder walk answered by the module; the catalogue is built once the
// list is complete.
__attribute__((naked)) void list_built_entry() {
    asm volatile("pushal\n\t"
                 "call %P1\n\t"
                 "popal\n\t"
                 "call *%0\n\t"
                 "pushal\n\t"
                 "call %P2\n\t"
                 "popal\n\t"
                 "ret"
                 :
                 : "m"(list_building_target), "i"(before_list_build), "i"(after_list_built));
}

// Stands in for the host's index increment.
__attribute__((naked)) void advance_entry() {
    asm volatile("pushal\n\t"
                 "call %P0\n\t"
                 "popal\n\t"
                 "ret"
                 :
                 : "i"(advance_track));
}

// The per-frame routine is a member function: ECX is its object.
__attribute__((naked)) void frame_entry() {
    asm volatile("call *%0\n\t"
                 "pushal\n\t"
                 "call %P1\n\t"
                 "popal\n\t"
                 "ret"
                 :
                 : "m"(per_frame_target), "i"(after_frame));
}

std::uintptr_t stream_volume_target = 0;

// A plain function: the call is reached through the import table, with no
// registers of the host's own to keep beyond the callee-saved ones. What the
// call it passes on to leaves in EAX goes back as it came.
std::uint32_t __stdcall stream_volume_entry(std::uint32_t stream, std::int32_t volume) {
    using SetStreamVolume = std::uint32_t(__stdcall*)(std::uint32_t, std::int32_t);
    return reinterpret_cast<SetStreamVolume>(stream_volume_target)(
        stream, levelled_stream_volume(stream, volume));
}
