// The import table of an image in memory, read with every offset checked
// against the image's size, so that an unusual executable (packed, or built
// by another linker) is never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Where the calls of the image to dll's function name go through: the
// offset of that slot of its import address table from the image's base.
// The DLL's name is compared without regard to letter case, the function's
// exactly. An import table without names (a bound one, as some linkers and
// packers leave) is searched for a slot holding bound_address instead, when
// it is not 0. None when the image imports no such function.
std::optional<std::size_t> find_import_slot(const std::uint8_t* image, std::size_t size,
                                            const char* dll, const char* name,
                                            std::uint32_t bound_address = 0);
