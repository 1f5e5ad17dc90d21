#include "catalogue/id3v2.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr std::size_t tag_header_size = 10;

constexpr std::uint8_t tag_flag_unsync = 0x80;
constexpr std::uint8_t tag_flag_extended = 0x40;
constexpr std::uint8_t v22_flag_compressed = 0x40;
constexpr std::uint8_t v24_flag_footer = 0x10;
constexpr std::size_t tag_footer_size = 10;

constexpr std::uint8_t v23_compressed = 0x80;
constexpr std::uint8_t v23_encrypted = 0x40;
constexpr std::uint8_t v23_grouped = 0x20;
constexpr std::uint8_t v24_grouped = 0x40;
constexpr std::uint8_t v24_compressed = 0x08;
constexpr std::uint8_t v24_encrypted = 0x04;
constexpr std::uint8_t v24_unsync = 0x02;
constexpr std::uint8_t v24_length_indicator = 0x01;

// The tag's bytes through one window of the file. With unsync on, a zero byte
// after 0xFF is dropped as it is read: a whole unsynchronised tag is decoded
// as it is walked, so the read budget, not a buffer, bounds how far that goes.
struct Stream {
    ReadWindow window; // holds the first read too; its reads are the ones after it
    std::uint64_t end; // the tag's end in the file
    std::uint64_t raw; // the next byte of the file to take
    bool whole_unsync; // frame sizes then count decoded bytes
    bool unsync;
    bool after_ff;
};

static_assert(id3v2_first_read <= read_window_size, "the first read lands in the window");

std::uint64_t min_of(std::uint64_t a, std::uint64_t b) {
    return a < b ? a : b;
}

// count bytes of the file at offset, within the tag, or null.
const std::uint8_t* peek(Stream& s, std::uint64_t offset, std::size_t count) {
    return window_bytes(s.window, offset, count, s.end, id3v2_extra_reads);
}

// Up to count bytes from the cursor, taking no byte of the file at or past
// limit; out null drops them. Returns the bytes produced.
std::uint64_t take(Stream& s, std::uint8_t* out, std::uint64_t count, std::uint64_t limit) {
    if (s.raw >= limit) {
        return 0;
    }
    if (out == nullptr && !s.unsync) {
        const std::uint64_t n = min_of(count, limit - s.raw);
        s.raw += n;
        return n;
    }
    std::uint64_t done = 0;
    while (done < count && s.raw < limit && peek(s, s.raw, 1) != nullptr) {
        const std::uint8_t* bytes = s.window.bytes + (s.raw - s.window.offset);
        const std::size_t held = static_cast<std::size_t>(
            min_of(s.window.offset + s.window.length - s.raw, limit - s.raw));
        std::size_t used = 0;
        if (!s.unsync) {
            used = static_cast<std::size_t>(min_of(held, count - done));
            std::memcpy(out + done, bytes, used);
            done += used;
        } else {
            for (; used < held && done < count; ++used) {
                const std::uint8_t b = bytes[used];
                if (s.after_ff && b == 0) {
                    s.after_ff = false;
                    continue;
                }
                if (out != nullptr) {
                    out[done] = b;
                }
                ++done;
                s.after_ff = b == 0xFF;
            }
        }
        s.raw += used;
    }
    return done;
}

bool is_id_char(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A 2.3 ID may be a 2.2 one followed by a zero byte.
bool is_frame_id(const std::uint8_t* id, int version) {
    if (!is_id_char(id[0]) || !is_id_char(id[1]) || !is_id_char(id[2])) {
        return false;
    }
    return version == 2 || is_id_char(id[3]) || (version == 3 && id[3] == 0);
}

std::uint32_t syncsafe32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0] & 0x7F) << 21 |
           static_cast<std::uint32_t>(b[1] & 0x7F) << 14 |
           static_cast<std::uint32_t>(b[2] & 0x7F) << 7 | (b[3] & 0x7F);
}

bool is_syncsafe(const std::uint8_t* b) {
    return ((b[0] | b[1] | b[2] | b[3]) & 0x80) == 0;
}

// Whether a 2.4 frame ending at offset is followed by what may follow a frame.
bool lands(Stream& s, std::uint64_t offset) {
    if (offset >= s.end) {
        return offset == s.end;
    }
    const std::uint8_t* next = peek(s, offset, 1);
    if (next == nullptr) {
        return false;
    }
    if (*next == 0) {
        return true;
    }
    next = peek(s, offset, 4);
    return next != nullptr && is_frame_id(next, 4);
}

// 2.4 sizes are syncsafe, but some writers put plain ones there; the reading
// that reaches the next frame is the one that was meant.
std::uint64_t v24_frame_size(Stream& s, const std::uint8_t* b, std::uint64_t body) {
    const std::uint64_t plain = big_endian32(b);
    if (!is_syncsafe(b)) {
        return plain;
    }
    const std::uint64_t safe = syncsafe32(b);
    if (safe == plain || lands(s, body + safe) || !lands(s, body + plain)) {
        return safe;
    }
    return plain;
}

// False when the extended header leaves no frames to read. A flag set in
// front of what is already a frame is ignored.
bool skip_extended_header(Stream& s, int version) {
    const std::uint64_t raw = s.raw;
    const bool after_ff = s.after_ff;
    std::uint8_t b[4];
    if (take(s, b, 4, s.end) != 4) {
        return false;
    }
    if (is_frame_id(b, version)) {
        s.raw = raw;
        s.after_ff = after_ff;
        return true;
    }
    // 2.3 counts the bytes after the size, 2.4 the whole header.
    std::uint64_t rest;
    if (version == 3) {
        rest = big_endian32(b);
    } else {
        if (!is_syncsafe(b) || syncsafe32(b) < 6) {
            return false;
        }
        rest = syncsafe32(b) - 4;
    }
    return take(s, nullptr, rest, s.end) == rest;
}

struct Utf16Out {
    std::uint16_t* units;
    std::size_t room;
    std::size_t length;
};

// False, writing nothing, when the character does not fit whole.
bool put(Utf16Out& o, std::uint32_t c) {
    if (c < 0x10000) {
        if (o.length == o.room) {
            return false;
        }
        o.units[o.length++] = static_cast<std::uint16_t>(c);
        return true;
    }
    if (o.room - o.length < 2) {
        return false;
    }
    c -= 0x10000;
    o.units[o.length++] = static_cast<std::uint16_t>(0xD800 + (c >> 10));
    o.units[o.length++] = static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF));
    return true;
}

constexpr std::uint32_t replacement = 0xFFFD;

// Each of these returns false once the room is full.
bool put_ansi(const std::uint8_t* bytes, std::size_t count, AnsiToUtf16 ansi, Utf16Out& o) {
    const std::size_t room = o.room - o.length;
    const std::size_t passed = count < room ? count : room;
    if (passed > 0) {
        const std::size_t got =
            ansi(reinterpret_cast<const char*>(bytes), passed, o.units + o.length, room);
        o.length += got < room ? got : room;
    }
    return passed == count;
}

bool put_utf16(const std::uint8_t* bytes, std::size_t count, bool big_endian, Utf16Out& o) {
    const std::size_t units = count / 2;
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const std::uint8_t* u = bytes + 2 * i;
        return big_endian ? (u[0] << 8 | u[1]) : (u[1] << 8 | u[0]);
    };
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t c = unit(i);
        if (is_high_surrogate(c) && i + 1 < units && is_low_surrogate(unit(i + 1))) {
            c = surrogate_pair_code(c, unit(i + 1));
            ++i;
        } else if (is_surrogate(c)) {
            c = replacement;
        }
        if (!put(o, c)) {
            return false;
        }
    }
    return true;
}

// An ill-formed sequence gives one U+FFFD for each maximal part that could
// have begun a character, as Unicode recommends.
bool put_utf8(const std::uint8_t* bytes, std::size_t count, Utf16Out& o) {
    std::size_t i = 0;
    while (i < count) {
        const std::uint8_t lead = bytes[i++];
        std::uint32_t c = lead;
        int trail = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else if (lead >= 0x80) {
            c = replacement;
        }
        if (trail > 0) {
            c = lead & (0x7F >> (trail + 1));
            for (int k = 0; k < trail; ++k) {
                if (i == count || bytes[i] < low || bytes[i] > high) {
                    c = replacement;
                    break;
                }
                c = c << 6 | (bytes[i++] & 0x3F);
                low = 0x80;
                high = 0xBF;
            }
        }
        if (!put(o, c)) {
            return false;
        }
    }
    return true;
}

// A frame's text: encoding byte 0 ANSI, 1 UTF-16 with a byte order mark,
// 2 UTF-16BE, 3 UTF-8. With several set (2.4), the values between terminators
// are joined with " / ", leaving out empty ones; otherwise the first ends it.
void decode_text(std::uint8_t encoding, const std::uint8_t* text, std::size_t count, bool several,
                 AnsiToUtf16 ansi, Id3v2Text& field) {
    Utf16Out o{field.units, id3v2_text_room, 0};
    const std::size_t terminator = encoding == 1 || encoding == 2 ? 2 : 1;
    // A value without a mark keeps the order of the one before it.
    bool big_endian = encoding == 2;
    std::size_t start = 0;
    while (start < count) {
        std::size_t stop = start;
        while (stop + terminator <= count &&
               (text[stop] != 0 || (terminator == 2 && text[stop + 1] != 0))) {
            stop += terminator;
        }
        const std::uint8_t* value = text + start;
        std::size_t length = (stop + terminator <= count ? stop : count) - start;
        start = stop + terminator;

        const std::size_t joined = o.length;
        if (joined > 0) {
            if (o.room - joined < 4) {
                break;
            }
            o.length += 3;
        }
        const std::size_t first = o.length;
        if (encoding == 1 && length >= 2 &&
            ((value[0] == 0xFF && value[1] == 0xFE) || (value[0] == 0xFE && value[1] == 0xFF))) {
            big_endian = value[0] == 0xFE;
            value += 2;
            length -= 2;
        }
        bool fits;
        if (encoding == 0) {
            fits = put_ansi(value, length, ansi, o);
        } else if (encoding == 3) {
            fits = put_utf8(value, length, o);
        } else {
            fits = put_utf16(value, length, big_endian, o);
        }
        if (o.length == first) {
            o.length = joined;
        } else if (joined > 0) {
            o.units[joined] = ' ';
            o.units[joined + 1] = '/';
            o.units[joined + 2] = ' ';
        }
        if (!fits || !several) {
            break;
        }
    }
    field.length = o.length;
}

// The part of a frame still to read: its end in the file, or with the whole
// tag unsynchronised, the decoded bytes left.
struct Frame {
    std::uint64_t end;
    std::uint64_t left;
};

std::uint64_t frame_take(Stream& s, Frame& f, std::uint8_t* out, std::uint64_t count) {
    if (s.whole_unsync) {
        const std::uint64_t n = take(s, out, min_of(count, f.left), s.end);
        f.left -= n;
        return n;
    }
    return take(s, out, count, f.end);
}

bool frame_done(const Stream& s, const Frame& f) {
    return s.whole_unsync ? f.left == 0 : s.raw == f.end;
}

void walk_frames(Stream& s, int version, bool unsync_all_frames, const Id3v2Visitor& visitor) {
    const std::size_t header_size = version == 2 ? 6 : 10;
    std::uint8_t text[id3v2_text_bytes];
    for (int n = 0; n < id3v2_frames; ++n) {
        std::uint8_t h[10];
        if (take(s, h, header_size, s.end) != header_size || h[0] == 0 ||
            !is_frame_id(h, version)) {
            return;
        }
        const std::uint64_t body = s.raw;
        std::uint64_t size;
        std::uint8_t format = 0;
        if (version == 2) {
            size = static_cast<std::uint64_t>(h[3]) << 16 | h[4] << 8 | h[5];
        } else {
            size = version == 3 ? big_endian32(h + 4) : v24_frame_size(s, h + 4, body);
            format = h[9];
        }
        // With the whole tag unsynchronised, only a size past even the
        // undecoded bytes is known to overrun before the frame is read.
        if (size > s.end - body) {
            return;
        }
        Frame f{body + size, size};

        // iTunes writes 2.2 names, padded with a zero byte, into 2.3 tags.
        const bool short_id = version == 2 || h[3] == 0;
        const bool unreadable =
            (version == 3 && (format & (v23_compressed | v23_encrypted)) != 0) ||
            (version == 4 && (format & (v24_compressed | v24_encrypted)) != 0);
        const bool wanted = !unreadable && visitor.wants(visitor.context, h, short_id);

        std::uint8_t encoding = 0;
        std::size_t count = 0;
        std::uint64_t file_start = 0;
        bool unsync = false;
        if (wanted) {
            std::uint64_t prefix = 0;
            if (version == 3) {
                prefix = (format & v23_grouped) ? 1 : 0;
            } else if (version == 4) {
                prefix =
                    ((format & v24_grouped) ? 1 : 0) + ((format & v24_length_indicator) ? 4 : 0);
                s.unsync = unsync_all_frames || (format & v24_unsync) != 0;
                s.after_ff = false;
            }
            const bool has_text =
                frame_take(s, f, nullptr, prefix) == prefix && frame_take(s, f, &encoding, 1) == 1;
            file_start = s.raw;
            unsync = s.unsync;
            if (has_text) {
                count = static_cast<std::size_t>(frame_take(s, f, text, sizeof text));
            }
            // A read refused by the budget, not the frame's end.
            if (count < sizeof text && !frame_done(s, f)) {
                return;
            }
            if (!has_text) {
                encoding = 0;
            }
        }
        if (s.whole_unsync) {
            frame_take(s, f, nullptr, f.left);
            if (f.left != 0) {
                return;
            }
        } else {
            s.raw = f.end;
            s.unsync = false;
        }
        if (wanted && encoding <= 3 &&
            !visitor.take(visitor.context, Id3v2FrameText{h, short_id, version, encoding, text,
                                                          count, file_start, s.raw, unsync})) {
            return;
        }
    }
}

} // namespace

const std::uint8_t* window_bytes(ReadWindow& w, std::uint64_t offset, std::size_t count,
                                 std::uint64_t end, int budget) {
    if (offset > end || end - offset < count)
        return nullptr;
    const bool held = offset >= w.offset && offset - w.offset <= w.length &&
                      w.length - (offset - w.offset) >= count;
    if (!held) {
        if (w.reads == budget)
            return nullptr;
        const std::size_t ask = static_cast<std::size_t>(min_of(end - offset, sizeof w.bytes));
        ++w.reads;
        w.offset = offset;
        const std::size_t got = w.source->read(w.source->context, offset, w.bytes, ask);
        w.length = got < ask ? got : ask;
        if (w.length < count)
            return nullptr;
    }
    return w.bytes + (offset - w.offset);
}

std::uint64_t walk_id3v2(const Id3v2Source& source, const Id3v2Visitor& visitor) {
    Stream s;
    s.window.source = &source;
    s.window.offset = 0;
    const std::size_t first = static_cast<std::size_t>(min_of(source.size, id3v2_first_read));
    const std::size_t got = first > 0 ? source.read(source.context, 0, s.window.bytes, first) : 0;
    s.window.length = got < first ? got : first;
    const std::uint8_t* h = s.window.bytes;
    if (s.window.length < tag_header_size || std::memcmp(h, "ID3", 3) != 0) {
        return 0;
    }
    const int version = h[3];
    const std::uint8_t flags = h[5];
    if (version < 2 || version > 4 || h[4] == 0xFF || !is_syncsafe(h + 6) ||
        (version == 2 && (flags & v22_flag_compressed) != 0)) {
        return 0;
    }
    const std::uint64_t size = tag_header_size + syncsafe32(h + 6);
    s.window.reads = 0;
    s.end = min_of(size, source.size);
    s.raw = tag_header_size;
    // Unsynchronisation covers the whole tag before 2.4, each frame after.
    s.whole_unsync = version < 4 && (flags & tag_flag_unsync) != 0;
    s.unsync = s.whole_unsync;
    s.after_ff = false;
    if (version == 2 || (flags & tag_flag_extended) == 0 || skip_extended_header(s, version)) {
        walk_frames(s, version, version == 4 && (flags & tag_flag_unsync) != 0, visitor);
    }
    return version == 4 && (flags & v24_flag_footer) != 0 ? size + tag_footer_size : size;
}

namespace {

// The fields a frame may give, and which year frame wins over which.
struct FrameTarget {
    Id3v2Text* field;
    int year_rank; // 0 for a field that is not the year
};

FrameTarget frame_target(const std::uint8_t* h, bool short_id, Id3v2Fields& out) {
    struct Known {
        const char* id;
        const char* short_id;
        Id3v2Text Id3v2Fields::*field;
        int year_rank;
    };
    static const Known known[] = {
        {"TIT2", "TT2", &Id3v2Fields::title, 0},  {"TPE1", "TP1", &Id3v2Fields::artist, 0},
        {"TALB", "TAL", &Id3v2Fields::album, 0},  {"TRCK", "TRK", &Id3v2Fields::track, 0},
        {"TYER", "TYE", &Id3v2Fields::year, 3},   {"TDRC", nullptr, &Id3v2Fields::year, 2},
        {"TDRL", nullptr, &Id3v2Fields::year, 1},
    };
    for (const Known& k : known) {
        const bool match = short_id ? k.short_id != nullptr && std::memcmp(h, k.short_id, 3) == 0
                                    : std::memcmp(h, k.id, 4) == 0;
        if (match)
            return {&(out.*k.field), k.year_rank};
    }
    return {nullptr, 0};
}

constexpr int best_year = 3;

// Each field is taken from its first frame, the year from the best.
struct FieldsRead {
    AnsiToUtf16 ansi;
    Id3v2Fields* out;
    bool have_title;
    bool have_artist;
    bool have_album;
    bool have_track;
    int year_rank;
    Id3v2Text year;

    bool* have(const Id3v2Text* field) {
        if (field == &out->title)
            return &have_title;
        if (field == &out->artist)
            return &have_artist;
        if (field == &out->album)
            return &have_album;
        if (field == &out->track)
            return &have_track;
        return nullptr;
    }
};

bool wants_field(void* context, const std::uint8_t* id, bool short_id) {
    FieldsRead& r = *static_cast<FieldsRead*>(context);
    const FrameTarget target = frame_target(id, short_id, *r.out);
    if (target.field == nullptr)
        return false;
    if (target.year_rank > 0)
        return target.year_rank > r.year_rank;
    return !*r.have(target.field);
}

bool take_field(void* context, const Id3v2FrameText& frame) {
    FieldsRead& r = *static_cast<FieldsRead*>(context);
    const FrameTarget target = frame_target(frame.id, frame.short_id, *r.out);
    const bool several = frame.version == 4;
    if (target.year_rank == 0) {
        decode_text(frame.encoding, frame.text, frame.count, several, r.ansi, *target.field);
        *r.have(target.field) = true;
    } else {
        // A year frame that holds no year leaves the field to the next one.
        decode_text(frame.encoding, frame.text, frame.count, several, r.ansi, r.year);
        char digits[year_size];
        if (year_of(r.year.units, r.year.length, digits)) {
            r.out->year = r.year;
            r.year_rank = target.year_rank;
        }
    }
    return !(r.have_title && r.have_artist && r.have_album && r.have_track &&
             r.year_rank == best_year);
}

} // namespace

bool read_id3v2(const Id3v2Source& source, AnsiToUtf16 ansi, Id3v2Fields& out) {
    for (Id3v2Text* field : {&out.title, &out.artist, &out.album, &out.year, &out.track}) {
        field->length = 0;
    }
    FieldsRead read{ansi, &out, false, false, false, false, 0, {}};
    return walk_id3v2(source, Id3v2Visitor{&read, wants_field, take_field}) != 0;
}

PictureFormat picture_format(const std::uint8_t* bytes, std::size_t count) {
    static const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (count >= sizeof jpeg && std::memcmp(bytes, jpeg, sizeof jpeg) == 0)
        return PictureFormat::jpeg;
    if (count >= sizeof png && std::memcmp(bytes, png, sizeof png) == 0)
        return PictureFormat::png;
    return PictureFormat::other;
}

namespace {

constexpr std::uint8_t front_cover = 3;

struct PictureSearch {
    TagPicture first;
    TagPicture front;
};

bool wants_picture(void*, const std::uint8_t* id, bool short_id) {
    return short_id ? std::memcmp(id, "PIC", 3) == 0 : std::memcmp(id, "APIC", 4) == 0;
}

// The bytes of a text ended by a zero in the encoding, its end included.
std::size_t terminated_length(std::uint8_t encoding, const std::uint8_t* text, std::size_t count,
                              bool& ended) {
    const std::size_t step = encoding == 1 || encoding == 2 ? 2 : 1;
    for (std::size_t i = 0; i + step <= count; i += step) {
        if (text[i] == 0 && (step == 1 || text[i + 1] == 0)) {
            ended = true;
            return i + step;
        }
    }
    ended = false;
    return count;
}

bool take_picture(void* context, const Id3v2FrameText& frame) {
    PictureSearch& search = *static_cast<PictureSearch*>(context);
    // APIC: MIME type, ended by a zero; PIC: three letters of format.
    std::size_t at;
    bool ended = true;
    if (frame.short_id)
        at = 3;
    else
        at = terminated_length(0, frame.text, frame.count, ended);
    if (!ended || at >= frame.count)
        return true;
    const std::uint8_t type = frame.text[at++];
    at += terminated_length(frame.encoding, frame.text + at, frame.count - at, ended);
    if (!ended)
        return true;
    TagPicture picture{true,          picture_format(frame.text + at, frame.count - at),
                       false,         frame.file_start,
                       frame.file_end, frame.unsync,
                       at};
    const std::uint64_t held = frame.file_end - frame.file_start;
    picture.too_big = held < at || held - at > tag_picture_most;
    if (!search.first.found)
        search.first = picture;
    if (type == front_cover) {
        search.front = picture;
        return false;
    }
    return true;
}

} // namespace

TagPicture find_tag_picture(const Id3v2Source& source) {
    PictureSearch search{};
    walk_id3v2(source, Id3v2Visitor{&search, wants_picture, take_picture});
    return search.front.found ? search.front : search.first;
}

std::uint64_t copy_tag_picture(const Id3v2Source& source, const TagPicture& picture,
                               bool (*put)(void* context, const std::uint8_t* bytes,
                                           std::size_t count),
                               void* context) {
    std::uint8_t bytes[read_window_size];
    std::uint64_t skip = picture.skip;
    std::uint64_t handed = 0;
    bool after_ff = false;
    for (std::uint64_t offset = picture.file_start; offset < picture.file_end;) {
        const std::size_t ask =
            static_cast<std::size_t>(min_of(picture.file_end - offset, sizeof bytes));
        if (source.read(source.context, offset, bytes, ask) != ask)
            return 0;
        offset += ask;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < ask; ++i) {
            const std::uint8_t b = bytes[i];
            if (picture.unsync && after_ff && b == 0) {
                after_ff = false;
                continue;
            }
            after_ff = b == 0xFF;
            if (skip > 0) {
                --skip;
                continue;
            }
            bytes[kept++] = b;
        }
        if (kept > 0) {
            handed += kept;
            if (!put(context, bytes, kept))
                return handed;
        }
    }
    return handed;
}
