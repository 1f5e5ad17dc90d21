// What the module does around the host's building of its MP3 list.
#pragma once

// After the host's list-building routine returned: the tag catalogue is
// built anew, the playing track looked at again, the tracks' volume levels
// forgotten, and the log told what the build found.
void after_list_built();
