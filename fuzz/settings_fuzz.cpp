// Whole settings files: whatever the bytes, the record stays well formed and
// its numbers within their ranges, reading in pieces changes nothing (neither
// the record nor the lines handed back as unused), a byte-order mark changes
// nothing, the same text saved as UTF-16 (with its mark or without) reads
// the same, a file cut halfway reads as its whole lines before the cut, a
// field moves only when its key appears in the file, and every unused line
// is described
// within the room given, a section header once at most. A reload of the
// same file changes nothing.
#include "settings/settings.h"
#include "text/utf.h"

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

bool same_key(const KeyBinding& a, const KeyBinding& b) {
    return a.key == b.key && a.modifiers == b.modifiers;
}

bool same(const Settings& a, const Settings& b) {
    return std::memcmp(a.directory, b.directory, directory_room) == 0 &&
           a.directory_set == b.directory_set && a.shuffle == b.shuffle &&
           a.show_always == b.show_always && bits_of(a.pos_y) == bits_of(b.pos_y) &&
           bits_of(a.font_size) == bits_of(b.font_size) && a.unicode_titles == b.unicode_titles &&
           a.id3v2 == b.id3v2 && a.tidy_titles == b.tidy_titles &&
           a.shuffle_order == b.shuffle_order && same_key(a.key_next, b.key_next) &&
           same_key(a.key_previous, b.key_previous) && same_key(a.key_shuffle, b.key_shuffle) &&
           same_key(a.key_title, b.key_title) && same_key(a.key_reload, b.key_reload) &&
           same_key(a.key_rescan, b.key_rescan) && a.show_shuffle == b.show_shuffle &&
           a.show_banner == b.show_banner && a.pad_next == b.pad_next &&
           a.pad_previous == b.pad_previous && a.pad_shuffle == b.pad_shuffle &&
           a.pad_title == b.pad_title && a.log == b.log &&
           std::strcmp(a.title_format, b.title_format) == 0 &&
           a.title_format_set == b.title_format_set &&
           std::strcmp(a.now_playing, b.now_playing) == 0 &&
           a.title_format_utf8 == b.title_format_utf8 && a.now_playing_utf8 == b.now_playing_utf8 &&
           std::strcmp(a.now_playing_json, b.now_playing_json) == 0 &&
           a.now_playing_json_utf8 == b.now_playing_json_utf8 &&
           std::strcmp(a.cover_art, b.cover_art) == 0 && a.cover_art_utf8 == b.cover_art_utf8 &&
           a.replay_gain == b.replay_gain && a.replay_gain_preamp == b.replay_gain_preamp &&
           same_key(a.key_volume_up, b.key_volume_up) &&
           same_key(a.key_volume_down, b.key_volume_down) &&
           same_key(a.key_next_album, b.key_next_album) &&
           same_key(a.key_previous_album, b.key_previous_album) &&
           a.pad_next_album == b.pad_next_album && a.pad_previous_album == b.pad_previous_album &&
           a.resume == b.resume;
}

struct Handed {
    std::vector<std::string> issues;
    unsigned lines; // the most a line number can be
    unsigned headers = 0;
};

void keep_issue(void* context, const SettingsIssue& issue) {
    auto* handed = static_cast<Handed*>(context);
    require(issue.verdict.problem != LineProblem::none);
    require(issue.line_number >= 1 && issue.line_number <= handed->lines);
    require(std::strlen(issue.line) <= settings_line_most + 1);
    handed->headers += issue.verdict.problem == LineProblem::section_header;
    require(handed->headers <= 1);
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
// case, with its blank or "=": no line end, CR or 0x1A can fall inside that
// run.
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
        const std::uint8_t after = data[at + length];
        if (i == length && (after == ' ' || after == '\t' || after == '='))
            return true;
    }
    return false;
}

// The first bytes (four, or fewer in a shorter file, at least two)
// alternate with zeros, in either byte order.
bool unmarked_utf16(const std::uint8_t* data, std::size_t size) {
    const std::size_t count = size < 4 ? size : 4;
    if (count < 2)
        return false;
    bool little = true;
    bool big = true;
    for (std::size_t i = 0; i < count; ++i) {
        little = little && (data[i] == 0) == (i % 2 == 1);
        big = big && (data[i] == 0) == (i % 2 == 0);
    }
    return little || big;
}

// Well-formed UTF-8 as UTF-16 after its byte-order mark.
std::string as_utf16(const std::uint8_t* data, std::size_t size, bool little_endian) {
    std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    auto put = [&](std::uint32_t unit) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        out += little_endian ? std::string{low, high} : std::string{high, low};
    };
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t lead = data[i];
        const std::size_t follow = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        std::uint32_t code = follow == 0 ? lead : lead & (0x3Fu >> follow);
        for (std::size_t k = 1; k <= follow; ++k)
            code = code << 6 | (data[i + k] & 0x3Fu);
        i += follow + 1;
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    return out;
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
    require(s.pos_y == default_settings.pos_y ||
            (s.pos_y >= pos_y_least && s.pos_y <= pos_y_most && std::floor(s.pos_y) == s.pos_y));
    require(s.font_size == default_settings.font_size || s.font_size == 0.0f ||
            (s.font_size >= font_size_least && s.font_size <= font_size_most));
    require(!s.title_format_utf8 ||
            is_utf8_beyond_ascii(s.title_format, std::strlen(s.title_format)));

    // A UTF-16 file is read by its byte-order mark, or by its first four
    // bytes alternating with zeros; the keys' bytes hold neither.
    const bool utf16 =
        (size >= 2 && (data[0] == 0xFF || data[0] == 0xFE) && (data[0] ^ data[1]) == 1) ||
        unmarked_utf16(data, size);
    if (!utf16) {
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
        if (!holds_key(data, size, "show_banner"))
            require(s.show_banner);
        if (!holds_key(data, size, "replay_gain"))
            require(s.replay_gain == ReplayGainMode::off);
        if (!holds_key(data, size, "replay_gain_preamp"))
            require(s.replay_gain_preamp == default_preamp);
    }
    require(s.replay_gain_preamp >= -preamp_limit && s.replay_gain_preamp <= preamp_limit);

    const bool marked_already =
        (size > 0 && (data[0] == 0xEF || data[0] == 0xFF || data[0] == 0xFE)) || utf16;
    if (!marked_already) {
        std::string marked = "\xEF\xBB\xBF";
        marked.append(bytes, size);
        Handed marked_handed{{}, lines};
        Settings with_mark = default_settings;
        apply_settings_text(with_mark, marked.data(), marked.size(), keep_issue, &marked_handed);
        require(same(with_mark, s));
        require(marked_handed.issues == whole.issues);
    }

    // Well-formed UTF-8 saved as UTF-16, in either byte order, with its mark
    // and without.
    bool ascii = true;
    for (std::size_t i = 0; i < size && ascii; ++i)
        ascii = data[i] < 0x80;
    if (!marked_already && (ascii || is_utf8_beyond_ascii(bytes, size))) {
        const std::string wide = as_utf16(data, size, size % 2 == 0);
        Handed wide_handed{{}, lines};
        Settings from_wide = default_settings;
        apply_settings_text(from_wide, wide.data(), wide.size(), keep_issue, &wide_handed);
        require(same(from_wide, s));
        require(wide_handed.issues == whole.issues);
        // Without the mark, two characters of ASCII tell it.
        if (size > 0 && data[0] != 0 && data[0] < 0x80 &&
            (size == 1 || (data[1] != 0 && data[1] < 0x80))) {
            Handed unmarked_handed{{}, lines};
            Settings unmarked = default_settings;
            apply_settings_text(unmarked, wide.data() + 2, wide.size() - 2, keep_issue,
                                &unmarked_handed);
            require(same(unmarked, s));
            require(unmarked_handed.issues == whole.issues);
        }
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

    // A file cut halfway, as a long one is at the most that is read, gives
    // what its lines that end before the cut give. A 0x1A before the cut
    // ends the file there, as if it were whole. (Lines of fewer than four
    // bytes may be taken for UTF-16 where the start of the file is not: a
    // cut is never that close to the start.)
    const std::size_t cut_at = size / 2;
    std::size_t whole_lines = cut_at;
    while (whole_lines > 0 && data[whole_lines - 1] != '\n')
        --whole_lines;
    if (std::memchr(data, 0x1A, cut_at) != nullptr)
        whole_lines = size;
    if (!utf16 && (whole_lines == 0 || whole_lines >= 4)) {
        Handed cut_handed{{}, lines};
        Settings cut = default_settings;
        SettingsReader cut_reader = start_settings_reader(cut, keep_issue, &cut_handed);
        feed_settings_reader(cut_reader, bytes, cut_at);
        cut_settings_reader(cut_reader);
        Handed lines_handed{{}, lines};
        Settings in_lines = default_settings;
        apply_settings_text(in_lines, bytes, whole_lines, keep_issue, &lines_handed);
        require(same(cut, in_lines));
        require(cut_handed.issues == lines_handed.issues);
    }

    // The same file read again over what it gave, as the reload key reads
    // it, changes nothing, and no key waits for the next start.
    Settings again = s;
    reload_base(again, default_settings);
    SettingsReader again_reader = start_settings_reader(again);
    feed_settings_reader(again_reader, bytes, size);
    finish_settings_reader(again_reader);
    require(settle_reloaded_settings(again, again_reader.named, default_settings, s) == 0);
    keep_waiting_settings(again, s);
    require(same(again, s));
    return 0;
}
