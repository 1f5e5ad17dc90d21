// A stand-in for the Miles Sound System's mss32.dll as far as the game's
// stream volume goes: every volume _AIL_set_stream_volume@8 is given, in
// order, with its stream handle, for the test program to look at. Built as
// mss32.dll beside every program that links the stand-in, which imports the
// call from it as the game does.
#include <windows.h>

#include <cstdint>
#include <vector>

namespace {

struct VolumeCall {
    std::uint32_t stream;
    std::int32_t volume;
};
std::vector<VolumeCall> calls;

} // namespace

extern "C" {

// Exported by the decorated name the game imports (see mss32.def).
void __stdcall AIL_set_stream_volume(std::uint32_t stream, std::int32_t volume) {
    calls.push_back({stream, volume});
}

// The volumes stream was given so far, the first room of them into out;
// returns how many there were.
LONG standin_stream_volumes(std::uint32_t stream, std::int32_t* out, LONG room) {
    LONG count = 0;
    for (const VolumeCall& call : calls) {
        if (call.stream != stream)
            continue;
        if (count < room)
            out[count] = call.volume;
        ++count;
    }
    return count;
}

// Forgets every volume, keeping the room, so that a long run records without
// allocating.
void standin_clear_stream_volumes() {
    calls.clear();
}

} // extern "C"
