// What the module does around the host's building of its MP3 list.
#pragma once

// Before the host's list-building routine: the module answers the game's
// walk of its MP3 folder while it runs.
void before_list_build();

// After the host's list-building routine returned: the game's walk is its
// own again, the tag catalogue is built anew, the playing track looked at
// again, the tracks' volume levels forgotten, and the log told what the
// build found.
void after_list_built();
