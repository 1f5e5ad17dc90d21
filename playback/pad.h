// The first connected XInput controller, loaded and found when first needed.
#pragma once

#include <cstdint>

enum class PadLook : std::uint8_t {
    none,  // no XInput, or no controller to look at in this frame
    first, // a controller was found just now: its buttons are only a start
    again, // the controller looked at before
};

// The buttons (presses.h's pad_buttons) of the controller in use.
PadLook look_at_pad(std::uint32_t& buttons);
