// The system's side of reading a track: its code page, and where its file is.
#include <windows.h>

#include <cstring>

#include "catalogue/tag.h"
#include "host/host.h"

namespace {

// Longest shortcut target that is opened: the rest of the system's paths
// are no longer.
constexpr std::size_t shortcut_target_most = 259;

} // namespace

std::size_t ansi_to_utf16(const char* text, std::size_t count, std::uint16_t* out,
                          std::size_t room) {
    if (count == 0)
        return 0;
    const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count),
                                          reinterpret_cast<wchar_t*>(out), static_cast<int>(room));
    return units > 0 ? static_cast<std::size_t>(units) : 0;
}

// A shortcut's own file holds no tag; the track is its target.
const char* track_file_path(const host::TrackRecord& track, const Settings& s,
                            char (&room)[track_path_room]) {
    if (track.shortcut_target != nullptr)
        return strnlen(track.shortcut_target, shortcut_target_most + 1) <= shortcut_target_most
                   ? track.shortcut_target
                   : nullptr;
    return compose_track_path(room, s, track.name) ? room : nullptr;
}
