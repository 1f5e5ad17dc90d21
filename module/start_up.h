// The one-time set-up at the loader's attach notice.
#pragma once

// Reads the settings and, on the 1.0 executable only, shows the banner, sets
// the title layout and redirects the three host events into the module.
void start_up();
