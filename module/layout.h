// Title layout values written into the host at start-up.
#pragma once

// The font size the host gets: a configured 0 means the default 0.6.
float title_font_size(float configured);

// The host's middle layout value for a font size: 2 x size - 0.2, the 0.2
// being the single-precision 0x3E4CCCCD, rounded once to single precision.
float title_middle_value(float font_size);
