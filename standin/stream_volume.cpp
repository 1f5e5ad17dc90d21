// The game's stream volume: the music manager's service pass, and the test
// program's side of the stand-in mss32.dll.
#include "standin/standin.h"

#include <cstdio>
#include <cstdlib>

// The stand-in DLL's exports, through the test program's import table.
extern "C" {
__declspec(dllimport) void __stdcall AIL_set_stream_volume(std::uint32_t stream,
                                                           std::int32_t volume);
__declspec(dllimport) LONG
    standin_stream_volumes(std::uint32_t stream, std::int32_t* out, LONG room);
__declspec(dllimport) void standin_clear_stream_volumes();
__declspec(dllimport) LONG standin_stream_files_opened();
__declspec(dllimport) void standin_reset_stream_files_opened();
__declspec(dllimport) LONG standin_stream_length_of(const std::uint8_t* data, LONG size);
// The slot of the import table that the game's calls go through.
extern std::uintptr_t stream_volume_import asm("__imp__AIL_set_stream_volume@8");
}

namespace standin {
namespace {

using SetStreamVolume = void(__stdcall*)(std::uint32_t stream, std::int32_t volume);

// The address the import slot held before the hook went in, which the hook forwards to. It stays
// null until install_other_plugin_volume_hook() has run.
SetStreamVolume other_plugin_next = nullptr;
int other_plugin_calls = 0;

// Takes its arguments as the import does: __stdcall, two of 4 bytes each, the 8 in the decorated
// name, popped by the callee. Another convention would unbalance the caller's stack.
void __stdcall other_plugin_volume_hook(std::uint32_t stream, std::int32_t volume) {
    ++other_plugin_calls;
    other_plugin_next(stream, volume);
}

} // namespace

// The call goes through the import slot, so whatever function the slot holds at that moment
// receives it. The arguments swap places on the way.
void service_pass(std::int32_t volume, std::uint32_t stream) {
    AIL_set_stream_volume(stream, volume);
}

std::vector<std::int32_t> stream_volumes(std::uint32_t stream) {
    // Asked with no buffer and no room, the DLL gives the count, which sizes the vector for the
    // second call to fill.
    std::vector<std::int32_t> volumes(
        static_cast<std::size_t>(standin_stream_volumes(stream, nullptr, 0)));
    standin_stream_volumes(stream, volumes.data(), static_cast<LONG>(volumes.size()));
    return volumes;
}

void clear_stream_volumes() {
    standin_clear_stream_volumes();
}

void reset_stream_files_opened() {
    standin_reset_stream_files_opened();
}

std::optional<std::uint32_t> stream_length_of(const std::string& bytes) {
    const LONG length = standin_stream_length_of(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<LONG>(bytes.size()));
    // A negative result means no length; 0 still comes back as a value.
    if (length < 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(length);
}

int stream_files_opened() {
    return static_cast<int>(standin_stream_files_opened());
}

std::uintptr_t* stream_volume_slot() {
    return &stream_volume_import;
}

// Looked up in the DLL's export table rather than the slot, so the address stays the same whatever
// hook the slot holds.
std::uintptr_t mss32_set_stream_volume() {
    const HMODULE mss32 = GetModuleHandleA("mss32.dll");
    const FARPROC call =
        mss32 != nullptr ? GetProcAddress(mss32, "_AIL_set_stream_volume@8") : nullptr;
    if (call == nullptr) {
        std::fprintf(stderr, "stand-in: mss32.dll exports no _AIL_set_stream_volume@8\n");
        std::abort();
    }
    return reinterpret_cast<std::uintptr_t>(call);
}

void install_other_plugin_volume_hook() {
    other_plugin_calls = 0;
    // Redirects the executable's own import table; other modules call through theirs. The slot
    // must not already hold this hook, or it would forward to itself without end.
    other_plugin_next = reinterpret_cast<SetStreamVolume>(
        redirect_import(GetModuleHandleA(nullptr), "mss32.dll", "_AIL_set_stream_volume@8",
                        reinterpret_cast<void*>(&other_plugin_volume_hook)));
    if (other_plugin_next == nullptr) {
        std::fprintf(stderr, "stand-in: the program imports no _AIL_set_stream_volume@8\n");
        std::abort();
    }
}

int other_plugin_volume_calls() {
    return other_plugin_calls;
}

std::uintptr_t other_plugin_volume_hook_address() {
    return reinterpret_cast<std::uintptr_t>(&other_plugin_volume_hook);
}

} // namespace standin
