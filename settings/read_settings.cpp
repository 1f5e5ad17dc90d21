#include "settings/settings.h"

#include <cstdio>

bool read_settings(const SettingsPathChar* path, Settings& target, SettingKeys& named,
                   SettingsIssueSink sink, void* sink_context) {
    // Binary mode: the reader does the text-mode translation itself, the
    // same way on every C library.
#ifdef _WIN32
    std::FILE* file = _wfopen(path, L"rb");
#else
    std::FILE* file = std::fopen(path, "rb");
#endif
    if (file == nullptr)
        return false;
    SettingsReader reader = start_settings_reader(target, sink, sink_context);
    char chunk[4096];
    std::size_t count;
    while (!reader.ended && (count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        feed_settings_reader(reader, chunk, count);
    const bool read_through = !std::ferror(file);
    finish_settings_reader(reader);
    std::fclose(file);
    named = reader.named;
    return read_through;
}
