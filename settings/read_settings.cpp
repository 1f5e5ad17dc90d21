#include "settings/settings.h"

#include <cstdio>

bool read_settings(const SettingsPathChar* path, Settings& target, SettingsFileRead& read,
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
    static_assert(settings_file_most % sizeof chunk == 0, "the last piece ends at the most read");
    std::size_t total = 0;
    std::size_t count;
    while (!reader.ended && total < settings_file_most &&
           (count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        feed_settings_reader(reader, chunk, count);
        total += count;
    }
    // Past a 0x1A mark nothing counts, however long the file.
    read.cut = !reader.ended && total == settings_file_most && std::fread(chunk, 1, 1, file) == 1;
    const bool read_through = !std::ferror(file);
    if (read.cut)
        cut_settings_reader(reader);
    else
        finish_settings_reader(reader);
    std::fclose(file);
    read.named = reader.named;
    return read_through;
}
