// The stand-in's machine-code pieces (machine.cpp), as C declarations.
#pragma once

#include "standin/standin.h"

#include <cstdint>

namespace standin {

struct RawSiteCall {
    Registers after;
    std::uint32_t esp_at_call;
};
static_assert(sizeof(Registers) == 32);
static_assert(offsetof(RawSiteCall, esp_at_call) == 32);

} // namespace standin

extern "C" {
extern std::uint8_t standin_host_image[0x00560000];

void standin_call_site_raw(std::uint32_t address, const standin::Registers* load,
                           standin::RawSiteCall* out);

// The other plugin's routines at the per-frame call site (slot 0) and at the
// list-build call site (slot 1).
void standin_other_frame_hook();
void standin_other_list_build_hook();
extern std::uint32_t standin_other_plugin_runs[2];
extern std::uint32_t standin_other_plugin_next[2];
}
