// Whole settings files: whatever the bytes, the record stays well formed,
// reading in pieces changes nothing (neither the record nor the lines handed
// back as unused), a byte-order mark changes nothing, a field moves only when
// its key appears in the file, and every unused line is described within the
// room given.
#include "settings/settings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

std::uint32_t bits_of(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

bool same(const Settings& a, const Settings& b) {
    return std::memcmp(a.directory, b.directory, directory_room) == 0 &&
           a.directory_set == b.directory_set && a.shuffle == b.shuffle &&
           a.show_always == b.show_always && bits_of(a.pos_y) == bits_of(b.pos_y) &&
           bits_of(a.font_size) == bits_of(b.font_size) && a.unicode_titles == b.unicode_titles &&
           a.id3v2 == b.id3v2 && a.tidy_titles == b.tidy_titles &&
           a.shuffle_order == b.shuffle_order && a.log == b.log &&
           a.key_next.key == b.key_next.key && a.key_next.modifiers == b.key_next.modifiers &&
           a.key_title.key == b.key_title.key && a.key_title.modifiers == b.key_title.modifiers &&
           a.replay_gain == b.replay_gain && a.replay_gain_preamp == b.replay_gain_preamp;
}

struct Handed {
    std::vector<std::string> issues;
    unsigned lines; // the most a line number can be
};

void keep_issue(void* context, const SettingsIssue& issue) {
    auto* handed = static_cast<Handed*>(context);
    require(issue.verdict.problem != LineProblem::none);
    require(issue.line_number >= 1 && issue.line_number <= handed->lines);
    // A small room is filled and ended, never overrun.
    char small[24];
    std::memset(small, 'x', sizeof small);
    const std::size_t cut = describe_settings_issue(issue, small, 16);
    require(cut < 16 && small[cut] == '\0' && small[16] == 'x');
    char words[400];
    const std::size_t length = describe_settings_issue(issue, words, sizeof words);
    require(length == std::strlen(words) && length > 0);
    for (std::size_t i = 0; i < length; ++i)
        require(words[i] != '\n' && words[i] != '\r');
    handed->issues.emplace_back(words, length);
}

// A key can take effect only where it stands in the bytes, in any letter
// case, with its space: no line end, CR or 0x1A can fall inside that run.
bool holds_key(const std::uint8_t* data, std::size_t size, const char* key) {
    const std::size_t length = std::strlen(key);
    for (std::size_t at = 0; at + length < size; ++at) {
        std::size_t i = 0;
        while (i < length) {
            std::uint8_t c = data[at + i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<std::uint8_t>(c - 'A' + 'a');
            if (c != static_cast<std::uint8_t>(key[i]))
                break;
            ++i;
        }
        if (i == length && (data[at + length] == ' ' || data[at + length] == '\t'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    unsigned lines = 1;
    for (std::size_t i = 0; i < size; ++i)
        lines += data[i] == '\n' || data[i] == '\r';
    Handed whole{{}, lines};
    Settings s = default_settings;
    apply_settings_text(s, bytes, size, keep_issue, &whole);

    const void* end = std::memchr(s.directory, '\0', directory_room);
    require(end != nullptr);
    // The longest value a line carries, and its final backslash.
    require(std::strlen(s.directory) <= 245);
    if (s.directory_set) {
        const char last = s.directory[std::strlen(s.directory) - 1];
        require(last == '\\' || last == '/');
    }
    require(!std::isnan(s.font_size));
    require(std::floor(s.pos_y) == s.pos_y);

    if (!holds_key(data, size, "directory"))
        require(!s.directory_set &&
                std::memcmp(s.directory, default_settings.directory, directory_room) == 0);
    if (!holds_key(data, size, "shuffle"))
        require(!s.shuffle);
    if (!holds_key(data, size, "show_always"))
        require(!s.show_always);
    if (!holds_key(data, size, "pos_y"))
        require(bits_of(s.pos_y) == bits_of(default_settings.pos_y));
    if (!holds_key(data, size, "font_size"))
        require(bits_of(s.font_size) == bits_of(default_settings.font_size));
    if (!holds_key(data, size, "log"))
        require(!s.log);
    require(s.replay_gain_preamp >= -preamp_limit && s.replay_gain_preamp <= preamp_limit);
    if (!holds_key(data, size, "replay_gain"))
        require(s.replay_gain == ReplayGainMode::off);
    if (!holds_key(data, size, "replay_gain_preamp"))
        require(s.replay_gain_preamp == default_preamp);

    if (size == 0 || data[0] != 0xEF) {
        std::string marked = "\xEF\xBB\xBF";
        marked.append(bytes, size);
        Handed marked_handed{{}, lines};
        Settings with_mark = default_settings;
        apply_settings_text(with_mark, marked.data(), marked.size(), keep_issue, &marked_handed);
        require(same(with_mark, s));
        require(marked_handed.issues == whole.issues);
    }

    // Byte by byte: every CR LF is split across pieces.
    Handed bytewise_handed{{}, lines};
    Settings bytewise = default_settings;
    SettingsReader reader = start_settings_reader(bytewise, keep_issue, &bytewise_handed);
    for (std::size_t i = 0; i < size; ++i)
        feed_settings_reader(reader, bytes + i, 1);
    finish_settings_reader(reader);
    require(same(bytewise, s));
    require(bytewise_handed.issues == whole.issues);
    return 0;
}
