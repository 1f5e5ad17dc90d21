#include "settings/settings.h"

bool parse_key_binding(const char*, KeyBinding&) {
    return false;
}
