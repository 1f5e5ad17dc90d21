// The picture a track's folder holds for its album, by its name.
#pragma once

#include <cstddef>
#include <cstdint>

// Ranks of the names taken; a lower rank wins.
inline constexpr int folder_picture_ranks = 18;

// The rank of a file name as a folder's picture: cover, folder, front,
// album, albumart, then albumartsmall, each .jpg, .jpeg or .png in that
// order, in any letter case; -1 for any other name.
int folder_picture_rank(const std::uint16_t* name, std::size_t length);
