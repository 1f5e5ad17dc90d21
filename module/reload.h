// The reload key: the settings file read again while the game runs.
#pragma once

// Reads the settings file again, from the folder it was found in at
// start-up, as if the game were starting with it, and gives the running
// module the new values of the keys that can take them at once; the others
// keep theirs, and the log notes that they take effect at the next start. A
// line that cannot be used keeps the running value, and a file that cannot
// be read changes nothing. With log on after it, the log gets a part of its
// own, started anew when there was none. The title display says what came of
// it for one showing, then shows the playing track's title in the new form.
void reload_settings();
