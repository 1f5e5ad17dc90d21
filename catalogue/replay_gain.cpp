#include "catalogue/replay_gain.h"

#include <cstring>

#include "catalogue/tag.h"
#include "settings/ascii.h"

namespace {

constexpr char track_gain_name[] = "replaygain_track_gain";
constexpr char album_gain_name[] = "replaygain_album_gain";

// More than any name or gain value needs; a longer text is neither.
constexpr std::size_t gain_text_room = 64;
// Stands for a character past ASCII: it is no letter, digit or blank.
constexpr char not_ascii = '\x7F';

// A text as the names and numbers are matched against it.
struct Ascii {
    char chars[gain_text_room];
    std::size_t length;
    bool cut; // longer than the room
};

void put(Ascii& a, std::uint32_t c) {
    if (a.length == gain_text_room) {
        a.cut = true;
        return;
    }
    a.chars[a.length++] = c < 0x80 ? static_cast<char>(c) : not_ascii;
}

// What a text names: 1 the track gain, 2 the album gain, 0 neither.
int gain_name(const Ascii& a) {
    if (a.cut)
        return 0;
    if (equals_folded(a.chars, a.length, track_gain_name))
        return 1;
    if (equals_folded(a.chars, a.length, album_gain_name))
        return 2;
    return 0;
}

// The gain a value gives, without the spaces and zeros that some writers
// leave at its end.
Gain gain_of(const Ascii& value) {
    std::int32_t hundredths;
    if (value.cut || !parse_decibels(value.chars, blank_trimmed_length(value.chars, value.length),
                                     gain_limit, hundredths))
        return {false, 0};
    return {true, static_cast<std::int16_t>(hundredths)};
}

// Sets the named field of gains from the first text that names it; the
// fields already seen are not set again.
void take_gain(SourceGains& gains, bool (&seen)[2], int name, const Ascii& value) {
    if (name == 0 || seen[name - 1])
        return;
    seen[name - 1] = true;
    (name == 1 ? gains.track : gains.album) = gain_of(value);
}

std::uint32_t le32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::size_t read_at(const Id3v2Source& source, std::uint64_t offset, std::uint8_t* out,
                    std::size_t count) {
    if (offset >= source.size)
        return 0;
    if (source.size - offset < count)
        count = static_cast<std::size_t>(source.size - offset);
    const std::size_t got = source.read(source.context, offset, out, count);
    return got < count ? got : count;
}

// ID3v2: TXXX frames, a description then the value.

struct TxxxRead {
    SourceGains* out;
    bool seen[2];
};

bool wants_txxx(void*, const std::uint8_t* id, bool short_id) {
    return short_id ? std::memcmp(id, "TXX", 3) == 0 : std::memcmp(id, "TXXX", 4) == 0;
}

// The string of a frame's text that starts at at, up to its terminator, as
// ASCII; at moves past the terminator. UTF-16 takes its order from a byte
// order mark, else keeps the one before.
void next_string(const Id3v2FrameText& f, std::size_t& at, bool& big_endian, Ascii& out) {
    out.length = 0;
    out.cut = false;
    if (at >= f.count)
        return;
    if (f.encoding != 1 && f.encoding != 2) {
        for (; at < f.count && f.text[at] != 0; ++at)
            put(out, f.text[at]);
        ++at;
        return;
    }
    if (f.encoding == 1 && f.count - at >= 2 &&
        ((f.text[at] == 0xFF && f.text[at + 1] == 0xFE) ||
         (f.text[at] == 0xFE && f.text[at + 1] == 0xFF))) {
        big_endian = f.text[at] == 0xFE;
        at += 2;
    }
    for (; f.count - at >= 2; at += 2) {
        const std::uint8_t* u = f.text + at;
        const std::uint32_t unit = big_endian ? (u[0] << 8 | u[1]) : (u[1] << 8 | u[0]);
        if (unit == 0)
            break;
        put(out, unit);
    }
    at += 2;
}

bool take_txxx(void* context, const Id3v2FrameText& frame) {
    TxxxRead& r = *static_cast<TxxxRead*>(context);
    std::size_t at = 0;
    bool big_endian = frame.encoding == 2;
    Ascii description;
    next_string(frame, at, big_endian, description);
    const int name = gain_name(description);
    if (name != 0) {
        Ascii value;
        next_string(frame, at, big_endian, value);
        take_gain(*r.out, r.seen, name, value);
    }
    return !(r.seen[0] && r.seen[1]);
}

// The LAME header: in the first MPEG frame after the ID3v2 tag, an Info
// (or Xing) header after the frame's side information, then the LAME tag.

constexpr std::size_t mpeg_header_size = 4;
constexpr std::size_t xing_fields_size = 8;         // "Info" or "Xing" and the flags
constexpr std::size_t lame_extension_size = 9 + 10; // the version, through the two gains
constexpr std::size_t lame_revision_offset = 9;
constexpr std::size_t radio_gain_offset = 15;
constexpr std::size_t audiophile_gain_offset = 17;
constexpr std::uint32_t xing_frames = 0x1;
constexpr std::uint32_t xing_bytes = 0x2;
constexpr std::uint32_t xing_toc = 0x4;
constexpr std::uint32_t xing_scale = 0x8;
constexpr int radio_name = 1;
constexpr int audiophile_name = 2;
// The tag's gains came with LAME 3.90.
constexpr int first_tagged_minor = 90;

// Where the Info header starts in a frame whose header is b; 0 for a frame
// that cannot hold one. Side information is 32 bytes for MPEG-1 with two
// channels, 17 with one, and 17 and 9 for MPEG-2 and 2.5. LAME puts the header
// at the same place whether the frame carries a CRC or not.
std::size_t info_offset(const std::uint8_t* b) {
    const int version = b[1] >> 3 & 3; // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const int layer = b[1] >> 1 & 3;   // 1 layer III
    const int bitrate = b[2] >> 4;
    const int rate = b[2] >> 2 & 3;
    const bool mono = (b[3] >> 6) == 3;
    if (layer != 1 || version == 1 || bitrate == 0 || bitrate == 15 || rate == 3)
        return 0;
    if (version == 3)
        return mpeg_header_size + (mono ? 17 : 32);
    return mpeg_header_size + (mono ? 9 : 17);
}

// A frame header: the sync, and no field of a reserved value.
bool is_mpeg_header(const std::uint8_t* b) {
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] >> 3 & 3) != 1 && (b[1] >> 1 & 3) != 0 &&
           (b[2] >> 4) != 0 && (b[2] >> 4) != 15 && (b[2] >> 2 & 3) != 3;
}

// "LAME3.90" or later, or "L3.99" as 3.99 writes itself when its version
// does not fit.
bool is_lame_version(const std::uint8_t* v) {
    if (std::memcmp(v, "L3.99", 5) == 0)
        return true;
    if (std::memcmp(v, "LAME", 4) != 0 || !is_digit(static_cast<char>(v[4])) || v[5] != '.')
        return false;
    int minor = 0;
    for (std::size_t i = 6; i < 9 && is_digit(static_cast<char>(v[i])); ++i)
        minor = minor * 10 + (v[i] - '0');
    return v[4] > '3' || (v[4] == '3' && minor >= first_tagged_minor);
}

// A Replay Gain field: the name code in its top three bits (0 not set, 1
// Radio, 2 Audiophile), three bits of who set it, a sign bit and nine bits of
// tenths of a decibel.
Gain lame_gain(const std::uint8_t* b, int name) {
    const unsigned field = static_cast<unsigned>(b[0] << 8 | b[1]);
    const int tenths = static_cast<int>(field & 0x1FF);
    if (static_cast<int>(field >> 13) != name || tenths * 10 > gain_limit)
        return {false, 0};
    return {true, static_cast<std::int16_t>((field & 0x200) ? -tenths * 10 : tenths * 10)};
}

void read_lame(const Id3v2Source& source, std::uint64_t start, SourceGains& out) {
    std::uint8_t bytes[lame_read_size];
    const std::size_t got = read_at(source, start, bytes, sizeof bytes);
    const std::size_t search = got < mpeg_frame_search ? got : mpeg_frame_search;
    std::size_t frame = 0;
    while (frame + mpeg_header_size <= search && !is_mpeg_header(bytes + frame))
        ++frame;
    if (frame + mpeg_header_size > search)
        return;
    const std::size_t info = frame + info_offset(bytes + frame);
    if (info == frame || info + xing_fields_size > got ||
        (std::memcmp(bytes + info, "Info", 4) != 0 && std::memcmp(bytes + info, "Xing", 4) != 0))
        return;
    const std::uint32_t flags = big_endian32(bytes + info + 4);
    const std::size_t extension = info + xing_fields_size + ((flags & xing_frames) ? 4 : 0) +
                                  ((flags & xing_bytes) ? 4 : 0) + ((flags & xing_toc) ? 100 : 0) +
                                  ((flags & xing_scale) ? 4 : 0);
    if (got < extension || got - extension < lame_extension_size)
        return;
    const std::uint8_t* lame = bytes + extension;
    if (!is_lame_version(lame) || (lame[lame_revision_offset] >> 4) != 0)
        return;
    out.track = lame_gain(lame + radio_gain_offset, radio_name);
    out.album = lame_gain(lame + audiophile_gain_offset, audiophile_name);
}

// APEv2: a footer at the file's end, or before an ID3v1 block, counting the
// items before it.

constexpr std::size_t ape_footer_size = 32;
constexpr std::uint32_t ape_is_header = 1u << 29;
constexpr std::uint32_t ape_item_type = 3u << 1; // 0 for UTF-8 text
constexpr std::size_t ape_item_header_size = 8;
constexpr std::size_t ape_key_room = 256; // 255 characters and the zero after them

// The items' bytes through a window read as it is needed, within the budget.
struct ApeItems {
    ReadWindow window;
    std::uint64_t end; // the footer's start
};

// count bytes at offset, within the items, or null.
const std::uint8_t* ape_bytes(ApeItems& a, std::uint64_t offset, std::size_t count) {
    return window_bytes(a.window, offset, count, a.end, ape_item_reads);
}

void read_ape(const Id3v2Source& source, SourceGains& out) {
    if (source.size < ape_footer_size)
        return;
    std::uint8_t tail[ape_footer_read];
    const std::size_t tail_size =
        source.size < sizeof tail ? static_cast<std::size_t>(source.size) : sizeof tail;
    if (read_at(source, source.size - tail_size, tail, tail_size) != tail_size)
        return;
    const std::uint8_t* footer = tail + tail_size - ape_footer_size;
    std::uint64_t footer_offset = source.size - ape_footer_size;
    if (std::memcmp(footer, "APETAGEX", 8) != 0 && tail_size == sizeof tail &&
        is_tag_magic(tail + ape_footer_size)) {
        footer = tail;
        footer_offset -= tag_block_size;
    }
    // APEv1 lays its items out as APEv2 does.
    const std::uint32_t version = le32(footer + 8);
    const std::uint32_t size = le32(footer + 12);
    if (std::memcmp(footer, "APETAGEX", 8) != 0 || (version != 2000 && version != 1000) ||
        (le32(footer + 20) & ape_is_header) != 0 || size < ape_footer_size ||
        size - ape_footer_size > footer_offset)
        return;
    ApeItems a{{&source, {}, 0, 0, 0}, footer_offset};
    std::uint64_t at = footer_offset - (size - ape_footer_size);
    const std::uint32_t count = le32(footer + 16);
    bool seen[2] = {false, false};
    for (std::uint32_t n = 0; n < count && n < ape_items && !(seen[0] && seen[1]); ++n) {
        if (a.end - at <= ape_item_header_size)
            return;
        const std::uint64_t key_at = at + ape_item_header_size;
        const std::size_t key_room =
            a.end - key_at < ape_key_room ? static_cast<std::size_t>(a.end - key_at) : ape_key_room;
        const std::uint8_t* item = ape_bytes(a, at, ape_item_header_size + key_room);
        if (item == nullptr)
            return;
        const std::uint32_t value_size = le32(item);
        const std::uint8_t* key = item + ape_item_header_size;
        const void* key_end = std::memchr(key, 0, key_room);
        if (key_end == nullptr)
            return;
        const std::size_t key_length =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(key_end) - key);
        const std::uint64_t value_at = key_at + key_length + 1;
        if (value_size > a.end - value_at)
            return;
        Ascii name{{}, 0, false};
        for (std::size_t i = 0; i < key_length; ++i)
            put(name, key[i]);
        const int which = (le32(item + 4) & ape_item_type) == 0 ? gain_name(name) : 0;
        if (which != 0) {
            Ascii value{{}, 0, value_size > gain_text_room};
            const std::uint8_t* bytes =
                value.cut ? nullptr : ape_bytes(a, value_at, static_cast<std::size_t>(value_size));
            if (!value.cut && bytes == nullptr)
                return;
            for (std::size_t i = 0; bytes != nullptr && i < value_size; ++i)
                put(value, bytes[i]);
            take_gain(out, seen, which, value);
        }
        at = value_at + value_size;
    }
}

} // namespace

void read_replay_gains(const Id3v2Source& source, ReplayGains& out) {
    out = ReplayGains{};
    TxxxRead txxx{&out.id3v2, {false, false}};
    const std::uint64_t audio = walk_id3v2(source, Id3v2Visitor{&txxx, wants_txxx, take_txxx});
    read_lame(source, audio, out.lame);
    read_ape(source, out.ape);
}

Gain choose_gain(const ReplayGains& gains, ReplayGainMode mode) {
    if (mode == ReplayGainMode::off)
        return {false, 0};
    const SourceGains* sources[] = {&gains.id3v2, &gains.ape, &gains.lame};
    for (int pass = 0; pass < 2; ++pass) {
        const bool album = (mode == ReplayGainMode::album) == (pass == 0);
        for (const SourceGains* s : sources) {
            const Gain& g = album ? s->album : s->track;
            if (g.found)
                return g;
        }
    }
    return {false, 0};
}
