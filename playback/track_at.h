// A track of the host's list together with its record in the catalogue,
// which runs beside the host's list one record per track.
#pragma once

#include <cstdint>

struct TagRecord;
namespace host {
struct TrackRecord;
}

// The host record of the track at index, and in record its catalogue record
// (null past a catalogue cut short by lack of memory); null when the host's
// list ends before index.
const host::TrackRecord* track_at(std::uint32_t index, TagRecord*& record);
