#include "settings/settings.h"

#include <cstdio>

void read_settings() {
    // Binary mode: the reader does the text-mode translation itself, the
    // same way on every C library.
    std::FILE* file = std::fopen("tunebridge.cfg", "rb");
    if (file == nullptr)
        return;
    SettingsReader reader = start_settings_reader(settings);
    char chunk[4096];
    std::size_t count;
    while (!reader.ended && (count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        feed_settings_reader(reader, chunk, count);
    finish_settings_reader(reader);
    std::fclose(file);
}
