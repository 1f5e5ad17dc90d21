// Whole track files through the ReplayGain readers, from memory: the reads
// stay within the file and the budget, every gain found lies within the
// limit (the LAME header's in whole tenths), and the choice takes a gain
// whenever a source has one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "catalogue/replay_gain.h"
#include "library/volume_level.h"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

struct Memory {
    const std::uint8_t* data;
    std::size_t size;
    int reads;
};

std::size_t read_memory(void* context, std::uint64_t offset, void* out, std::size_t count) {
    Memory& m = *static_cast<Memory*>(context);
    require(++m.reads <= replay_gain_reads && count <= lame_read_size && offset <= m.size &&
            count <= m.size - offset);
    std::memcpy(out, m.data + offset, count);
    return count;
}

void check_gain(const Gain& g, bool tenths) {
    if (!g.found)
        return;
    require(g.hundredths >= -gain_limit && g.hundredths <= gain_limit);
    require(!tenths || g.hundredths % 10 == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Memory m{data, size, 0};
    const Id3v2Source source{&m, size, read_memory};
    ReplayGains gains;
    read_replay_gains(source, gains);
    bool any = false;
    for (const SourceGains* s : {&gains.id3v2, &gains.ape, &gains.lame}) {
        check_gain(s->track, s == &gains.lame);
        check_gain(s->album, s == &gains.lame);
        any = any || s->track.found || s->album.found;
    }
    for (const ReplayGainMode mode : {ReplayGainMode::track, ReplayGainMode::album}) {
        require(choose_gain(gains, mode).found == any);
        // The level stays within the host's volumes whatever the gain.
        const TrackLevel level = track_level(gains, mode, preamp_limit);
        require(levelled_volume(most_stream_volume, level.factor) <= most_stream_volume);
        require(gain_text(level).length <= gain_text_room);
    }
    require(!choose_gain(gains, ReplayGainMode::off).found);
    return 0;
}
