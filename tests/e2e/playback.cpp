/*
 * Builds the bytes of tagged MP3 files, works out the title those bytes should give, and reads the
 * title the host holds, so that a test can compare the two. The fixture's methods put tracks and
 * settings into the work folder, load the module and walk the host's list with advance().
 * own_clock_ms is shared: load() sets it from the real clock, own_tick_count() moves it at each
 * reading and move_own_clock() makes it jump. Tracks have to be written before the list is built.
 */
#include "tests/e2e/playback.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace e2e {
namespace {

constexpr std::size_t field_size = 30;

// A text of 30 bytes or more fills the field and leaves no closing zero, which is why field_text()
// has to stop at the field's end as well.
std::string field(const std::string& text) {
    std::string out = text.substr(0, field_size);
    out.resize(field_size, '\0');
    return out;
}

// A field's bytes up to its first zero, never past its end.
std::string field_text(const std::string& block, std::size_t offset) {
    const std::string raw = block.substr(offset, field_size);
    return raw.substr(0, raw.find('\0'));
}

// Looks at the first three bytes only, so the caller can pass the whole block; "TaG" passes too,
// since each letter is compared on its own.
bool is_tag_magic(const std::string& magic) {
    static const char lower[] = "tag";
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = magic[i];
        if (c != lower[i] && c != lower[i] - ('a' - 'A'))
            return false;
    }
    return true;
}

} // namespace

std::string tag_block(const std::string& title, const std::string& artist, const std::string& album,
                      const std::string& magic) {
    // 3 + 3 * 30 + 4 + 30 + 1 = 128 bytes, with the title at 3 and the artist at 33, where
    // title_from_file() reads them. This needs a magic of at least three characters.
    std::string block = magic.substr(0, 3) + field(title) + field(artist) + field(album);
    block += "2003";
    block += field("comment");
    block += '\x0C';
    return block;
}

std::string mp3_file(const std::string& block) {
    // Frame sync bytes and filler, as far as anything here reads them.
    std::string bytes = "\xFF\xFB\x90\x64";
    // The filler is longer than a tag, so in an untagged file the last 128 bytes are all 0x55 and
    // no magic is found there.
    bytes.resize(600, '\x55');
    return bytes + block;
}

std::wstring title_from_file(const std::string& bytes, const std::string& file_name) {
    std::wstring title = widen(file_name);
    if (bytes.size() >= 128) {
        const std::string block = bytes.substr(bytes.size() - 128);
        if (is_tag_magic(block))
            title = widen(field_text(block, 33) + " - " + field_text(block, 3));
    }
    // Done after the conversion: in some multi-byte code pages the byte of "~" is also the second
    // half of a character.
    std::replace(title.begin(), title.end(), L'~', L'-');
    return title;
}

std::wstring widen(const std::string& text) {
    if (text.empty())
        return {};
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    return wide;
}

std::wstring shown_title() {
    const auto* units = reinterpret_cast<const wchar_t*>(host::title_buffer);
    const std::size_t room = host::title_buffer_size / sizeof(wchar_t);
    for (std::size_t length = 0; length < room; ++length)
        if (units[length] == 0)
            return std::wstring(units, length);
    return std::wstring(units, room) + L" <no zero unit>";
}

std::wstring numbered_title(std::uint32_t index) {
    const std::vector<std::string> names = standin::host_list_names();
    if (index >= names.size())
        return L"<no track at " + std::to_wstring(index) + L">";
    return widen(names[index].substr(0, names[index].find('.'))) + L" - Track";
}

void write_relative(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << "cannot create " << path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
}

void Playback::add_numbered_tracks(int count) {
    for (int i = 0; i < count; ++i)
        dir_.write_file("MP3\\" + std::to_string(i) + ".mp3", mp3_file(tag_block("Track", std::to_string(i))));
}

namespace {

// A frame's time at the game's pace, about 60 frames a second.
constexpr DWORD frame_ms = 17;
DWORD own_clock_ms = 0;

DWORD WINAPI own_tick_count() {
    own_clock_ms += frame_ms;
    return own_clock_ms;
}

} // namespace

void Playback::load(const std::string& settings) {
    // Empty settings write nothing, so a settings file the test has put there itself is left for
    // the module to find.
    if (!settings.empty())
        dir_.write_file("tunebridge.cfg", settings);
    const HMODULE module = standin::load_module();
    ASSERT_NE(module, nullptr) << "LoadLibrary failed, error " << GetLastError();
    if (own_clock_) {
        // From where the real clock is, which start-up has read.
        own_clock_ms = GetTickCount();
        ASSERT_NE(standin::redirect_import(module, "kernel32.dll", "GetTickCount",
                                           reinterpret_cast<void*>(&own_tick_count)),
                  nullptr);
    }
}

void Playback::move_own_clock(std::uint32_t ms) {
    own_clock_ms += ms;
}

std::vector<std::string> Playback::log_lines() const {
    const std::string text = standin::read_file(dir_.path() + "\\tunebridge.log");
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Past the end when the last line has no line end, which ends the loop; a closing line end
        // adds no empty line.
        start = end + 2;
    }
    return lines;
}

void Playback::expect_titles_through_the_wrap(const std::vector<std::wstring>& by_index) {
    ASSERT_EQ(standin::host_list_names().size(), by_index.size());
    // With 3 tracks the steps 1 to 4 expect the indexes 1, 2, 0, 1. The list must not be empty, as
    // the step is taken modulo its size.
    for (std::size_t step = 1; step <= by_index.size() + 1; ++step) {
        advance();
        const std::size_t index = step % by_index.size();
        ASSERT_EQ(current_index(), index) << "advance " << step;
        EXPECT_EQ(shown_title(), by_index[index]) << "track " << index;
    }
}

void Playback::expect_titles_by_name_through_the_wrap(
    const std::map<std::string, std::wstring>& by_name) {
    std::vector<std::string> listed = standin::host_list_names();
    std::vector<std::wstring> by_index;
    for (const std::string& name : listed) {
        const auto found = by_name.find(name);
        by_index.push_back(found != by_name.end() ? found->second : L"<not expected in the list>");
    }
    std::vector<std::string> expected;
    for (const auto& [name, title] : by_name)
        expected.push_back(name);
    // A map runs in key order, so expected is sorted already; listed is sorted only now because
    // by_index had to follow the host's order.
    std::sort(listed.begin(), listed.end());
    ASSERT_EQ(listed, expected);
    expect_titles_through_the_wrap(by_index);
}

} // namespace e2e

namespace e2e {

std::string file_once(const std::string& path, const std::string& text) {
    std::string now;
    for (int wait = 0; wait < 200; ++wait) {
        now = standin::read_file(path);
        if (now == text)
            return now;
        Sleep(10);
    }
    // Not matched in time: the last reading goes back, so the caller's check shows what the file
    // held.
    return now;
}

void let_writer_settle(int ms) {
    Sleep(static_cast<DWORD>(ms));
}

} // namespace e2e
