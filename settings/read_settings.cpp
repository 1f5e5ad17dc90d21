#include "settings/settings.h"

#include <cstdio>

bool read_settings(const char* path, SettingsIssueSink sink, void* sink_context) {
    // Binary mode: the reader does the text-mode translation itself, the
    // same way on every C library.
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    SettingsReader reader = start_settings_reader(settings, sink, sink_context);
    char chunk[4096];
    std::size_t count;
    while (!reader.ended && (count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        feed_settings_reader(reader, chunk, count);
    finish_settings_reader(reader);
    std::fclose(file);
    return true;
}
