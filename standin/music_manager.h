// The stand-in's music manager, as the rest of the stand-in reaches it.
#pragma once

#include <cstdint>

namespace standin {

// install(): off the station, the station's position at a point taken from
// the system's clock.
void reset_music_manager();
// The game starts a track whose slot in the virtual stream starts there.
void start_track_in_virtual_stream(std::uint32_t stream_start_ms);

} // namespace standin

