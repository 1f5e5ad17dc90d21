// Random fields for the now-playing document: it always fits the room its
// fields ask for, a strict reader takes it whole, every key is there once,
// each with the type it must have, and started_at is updated_at less the
// position.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "playback/now_playing_json.h"
#include "tests/support/strict_json.h"

namespace {

// Bytes to units: the controls and ASCII as themselves, the rest spread over
// Latin, Cyrillic, both halves of surrogate pairs (alone or paired) and the
// characters JSON treats apart.
std::uint16_t unit_of(std::uint8_t b) {
    if (b < 0x80)
        return b;
    static const std::uint16_t wide[] = {0xE9,   0x416,  0xD83D, 0xDE00, 0x2028,
                                         0xFEFF, 0xFFFF, 0x7F,   0x9F,   0xDBFF};
    return wide[b % (sizeof wide / sizeof *wide)];
}

std::uint64_t number_of(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
        n = n << 8 | bytes[i];
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Pieces split at 0x0A: nine texts (the text line as raw bytes), then
    // the numbers and the flags.
    std::vector<std::vector<std::uint8_t>> raw(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            raw.emplace_back();
        else
            raw.back().push_back(data[i]);
    }
    raw.resize(14);
    std::vector<std::vector<std::uint16_t>> units(9);
    for (std::size_t p = 0; p < 9; ++p)
        for (std::uint8_t b : raw[p])
            units[p].push_back(unit_of(b));
    auto span = [&](std::size_t p) { return TextSpan<std::uint16_t>{units[p].data(), units[p].size()}; };
    const std::uint64_t flags = number_of(raw[13]);
    NowPlayingFields f{};
    f.playing = (flags & 1) != 0;
    f.has_track = (flags & 2) == 0;
    f.shuffle = (flags & 4) != 0;
    f.cover = static_cast<CoverSource>(flags >> 3 & 1 ? (flags >> 4 & 1) + 1 : 0);
    f.artist = span(0);
    f.title = span(1);
    f.album = span(2);
    f.year = span(3);
    f.track = span(4);
    f.file = span(5);
    f.path = span(6);
    f.gain = span(7);
    f.cover_file = span(8);
    const std::string text(raw[9].begin(), raw[9].end());
    f.text = {text.data(), text.size()};
    f.length_ms = static_cast<std::uint32_t>(number_of(raw[10]));
    f.position_ms = static_cast<std::int64_t>(number_of(raw[11]) >> 20);
    f.updated_at_ms = static_cast<std::int64_t>(number_of(raw[12]) >> 17);
    f.index = static_cast<std::uint32_t>(flags >> 8);
    f.count = static_cast<std::uint32_t>(flags >> 40);

    std::vector<char> out(now_playing_json_room(f));
    const std::size_t length = write_now_playing_json(f, out.data(), out.size());
    if (length == 0)
        std::abort();
    std::map<std::string, strict_json::Value> m;
    strict_json::Value top;
    if (!strict_json::Reader(std::string(out.data(), length)).read(top, &m) ||
        top.kind != strict_json::Kind::object || m.size() != 19)
        std::abort();
    using strict_json::Kind;
    const std::pair<const char*, Kind> typed[] = {
        {"artist", Kind::string},      {"title", Kind::string},      {"album", Kind::string},
        {"year", Kind::string},        {"track", Kind::string},      {"file", Kind::string},
        {"path", Kind::string},        {"length_ms", Kind::number},  {"position_ms", Kind::number},
        {"started_at", Kind::string},  {"updated_at", Kind::string}, {"gain_db", Kind::number},
        {"shuffle", Kind::boolean},    {"index", Kind::number},      {"count", Kind::number},
        {"text", Kind::string},        {"cover", Kind::string},      {"cover_file", Kind::string}};
    if (m.count("playing") == 0 || m["playing"].kind != Kind::boolean)
        std::abort();
    for (const auto& [key, kind] : typed) {
        const auto it = m.find(key);
        if (it == m.end() || (it->second.kind != kind && it->second.kind != Kind::null))
            std::abort();
        // A string that is there is never empty.
        if (it->second.kind == Kind::string && it->second.text.empty())
            std::abort();
        if (!f.has_track && it->second.kind != Kind::null)
            std::abort();
    }
    if (f.has_track) {
        char started[iso_time_size];
        write_iso_time(f.updated_at_ms - f.position_ms, started);
        if (m["started_at"].text != std::string(started, sizeof started))
            std::abort();
    }
    return 0;
}
