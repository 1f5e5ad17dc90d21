// What building the MP3 list again changed: the tracks added and gone, by
// the path the game's list holds, and where a track went.
#pragma once

#include <cstddef>
#include <cstdint>

// A track's path relative to the MP3 folder, as the game's list holds it.
struct TrackName {
    const char* text;
    std::size_t length;
};

struct ListChange {
    std::uint32_t added; // names of the new list that the old one did not hold
    std::uint32_t gone;  // names of the old list that the new one does not hold
};

// Compares the two lists as sets that may hold a name more than once (a
// name twice in the new list and once in the old is one added). Names are
// the same when their bytes are. order is room for before_count +
// after_count indices, which the comparison sorts.
ListChange compare_track_lists(const TrackName* before, std::uint32_t before_count,
                               const TrackName* after, std::uint32_t after_count,
                               std::uint32_t* order);

inline constexpr std::uint32_t no_track_found = 0xFFFFFFFF;

// The index of the first track of names called name; no_track_found for
// none.
std::uint32_t find_track_name(const TrackName* names, std::uint32_t count, TrackName name);

// The rescan's notice, "Library: 1,204 tracks (+12, -3)"; without change
// (it could not be counted) "Library: 1,204 tracks". Returns its length.
std::size_t library_notice(char* out, std::size_t room, std::uint32_t count,
                           const ListChange* change);
