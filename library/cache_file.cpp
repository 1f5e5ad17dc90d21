/*
 * Packs library cache records into one byte buffer and unpacks them again, in memory only. Reading
 * goes through open_cache, which checks the header and sets up a CacheReader, and then
 * next_cache_record, whose results point into the caller's buffer, so that buffer must outlive
 * them. Writing runs cache_write_start, then entries and copied records in any mix, then
 * cache_write_finish, which fills in the count and the hash. Errors stick on both sides: a failed
 * reader yields no further record, and a failed writer stays failed until it is started anew or
 * freed.
 */
#include "library/cache_file.h"

#include <cstdlib>
#include <cstring>

#include "text/ascii.h"

namespace {

constexpr std::uint8_t flag_shortcut = 0x01;
constexpr std::uint8_t flag_refused = 0x02;
constexpr std::uint8_t flag_id3v1 = 0x04;
constexpr std::uint8_t flag_id3v2 = 0x08;
constexpr std::uint8_t flag_gains = 0x10;
// The five flags above or-ed together. A new flag must be added here too, or next_cache_record
// refuses the records that carry it.
constexpr std::uint8_t flags_known = 0x1F;

constexpr std::size_t checksum_size = 4;
constexpr std::size_t gain_size = 3;

std::uint32_t fnv1a(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Goes from the highest byte down, shifting the earlier ones up: 34 12 gives 0x12, then 0x1234.
// Reading single bytes needs no alignment; count is at most 8.
std::uint64_t little(const std::uint8_t* b, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | b[i];
    return value;
}

// Bounded reads over the records.
struct Bytes {
    const std::uint8_t* at;
    const std::uint8_t* end;
    bool bad;

    // Compares count with the bytes left instead of moving the pointer first, so a huge count
    // cannot run past end. Once bad is set every later take fails too, which lets callers read
    // several fields and test bad once.
    const std::uint8_t* take(std::size_t count) {
        if (bad || static_cast<std::size_t>(end - at) < count) {
            bad = true;
            return nullptr;
        }
        const std::uint8_t* start = at;
        at += count;
        return start;
    }
    // A failed read gives 0, so a length that could not be read asks for nothing more.
    std::uint64_t number(int count) {
        const std::uint8_t* b = take(static_cast<std::size_t>(count));
        return b != nullptr ? little(b, count) : 0;
    }
};

// The ReplayGains fields in the file's order.
Gain* gain_fields(ReplayGains& g, int i) {
    // i / 2 picks the source and the parity picks track or album: 3 is the album gain of ape.
    // Reader and writer both go through here, so changing the order changes the format.
    SourceGains* sources[3] = {&g.id3v2, &g.ape, &g.lame};
    return i % 2 == 0 ? &sources[i / 2]->track : &sources[i / 2]->album;
}
const Gain* gain_fields(const ReplayGains& g, int i) {
    return gain_fields(const_cast<ReplayGains&>(g), i);
}

// kept must hold 2 * length bytes; the caller compares the lengths first.
bool same_folder(const std::uint8_t* kept, const std::uint16_t* folder, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const auto unit = static_cast<std::uint16_t>(little(kept + 2 * i, 2));
        if (fold_ascii(unit) != fold_ascii(folder[i]))
            return false;
    }
    return true;
}

// Doubles from 4096 until the bytes fit: with 4000 used, 5000 more need 9000, so the room becomes
// 16384. When realloc fails the old block still belongs to w and is left for cache_writer_free.
void grow(CacheWriter& w, std::size_t count) {
    if (w.failed || w.size + count <= w.room)
        return;
    std::size_t room = w.room < 4096 ? 4096 : w.room;
    while (room < w.size + count)
        room *= 2;
    auto* bytes = static_cast<std::uint8_t*>(std::realloc(w.bytes, room));
    if (bytes == nullptr) {
        w.failed = true;
        return;
    }
    w.bytes = bytes;
    w.room = room;
}

void put(CacheWriter& w, const void* bytes, std::size_t count) {
    grow(w, count);
    if (w.failed)
        return;
    std::memcpy(w.bytes + w.size, bytes, count);
    w.size += count;
}

void put_number(CacheWriter& w, std::uint64_t value, int count) {
    std::uint8_t b[8];
    for (int i = 0; i < count; ++i)
        b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    put(w, b, static_cast<std::size_t>(count));
}

// The count takes 16 bits, so callers must keep it within 0xFFFF.
void put_units(CacheWriter& w, const std::uint16_t* units, std::size_t count) {
    put_number(w, count, 2);
    for (std::size_t i = 0; i < count; ++i)
        put_number(w, units[i], 2);
}

} // namespace

CacheVerdict open_cache(const std::uint8_t* bytes, std::size_t size, const std::uint16_t* folder,
                        std::size_t folder_length, CacheReader& reader) {
    reader = {};
    if (size < cache_magic_size + 4 || std::memcmp(bytes, cache_magic, cache_magic_size) != 0)
        return CacheVerdict::not_a_cache;
    // Looked at before the checksum, so that a file of another format is named as such whatever
    // follows its version.
    if (little(bytes + cache_magic_size, 4) != cache_format_version)
        return CacheVerdict::other_format;
    if (size < cache_magic_size + 4 + checksum_size ||
        fnv1a(bytes, size - checksum_size) != little(bytes + size - checksum_size, 4))
        return CacheVerdict::bad_checksum;
    // Ends before the checksum, so no length in the header or a record can reach into it.
    Bytes in{bytes + cache_magic_size + 4, bytes + size - checksum_size, false};
    const auto units = static_cast<std::size_t>(in.number(2));
    const std::uint8_t* kept = in.take(2 * units);
    const auto version_length = static_cast<std::size_t>(in.number(2));
    in.take(version_length);
    const auto count = static_cast<std::uint32_t>(in.number(4));
    // Has to come before the folder is compared, as kept is null after a failed take. The module
    // version is only stepped over: a cache written by another one stays usable.
    if (in.bad || version_length > cache_version_most)
        return CacheVerdict::damaged;
    if (units != folder_length || !same_folder(kept, folder, folder_length))
        return CacheVerdict::other_folder;
    reader = {in.at, in.end, count, false};
    return CacheVerdict::usable;
}

bool next_cache_record(CacheReader& reader, CacheRecord& out) {
    out = {};
    if (reader.failed || reader.left == 0)
        return false;
    Bytes in{reader.at, reader.end, false};
    out.bytes = in.at;
    const auto path_length = static_cast<std::size_t>(in.number(2));
    out.path = {reinterpret_cast<const char*>(in.take(path_length)), path_length};
    const auto flags = static_cast<std::uint8_t>(in.number(1));
    // Braces evaluate their calls from left to right, which keeps these reads in the file's order.
    out.state = {in.number(8), in.number(8), in.number(8), in.number(8)};
    out.shortcut = flags & flag_shortcut;
    out.refused = flags & flag_refused;
    if (out.shortcut)
        out.target = {in.number(8), in.number(8)};
    // in.bad is tested first because the path is null after a failed take, and memchr must not see
    // it. The reads below can still set in.bad, hence the second test at the end.
    bool sound = !in.bad && path_length > 0 && path_length <= cache_path_most &&
                 (flags & ~flags_known) == 0 &&
                 std::memchr(out.path.units, 0, path_length) == nullptr;
    if (out.refused) {
        // cache_write_entry sets none of these flags for a refused file, so one found here means a
        // damaged record.
        sound = sound && (flags & (flag_id3v1 | flag_id3v2 | flag_gains)) == 0;
    } else {
        out.length_ms = static_cast<std::uint32_t>(in.number(4));
        out.has_id3v1 = flags & flag_id3v1;
        if (out.has_id3v1)
            out.id3v1 = in.take(tag_size);
        out.has_id3v2 = flags & flag_id3v2;
        if (out.has_id3v2) {
            for (CachedText& text : out.id3v2) {
                text.units = static_cast<std::size_t>(in.number(2));
                text.bytes = in.take(2 * text.units);
                sound = sound && text.units <= cache_text_most;
            }
        }
        out.gains_read = flags & flag_gains;
        for (int i = 0; out.gains_read && i < 6; ++i) {
            const std::uint8_t* b = in.take(gain_size);
            if (b == nullptr)
                break;
            Gain& gain = *gain_fields(out.gains, i);
            const auto hundredths = static_cast<std::int16_t>(little(b + 1, 2));
            // A gain not found reads as 0 whatever its bytes hold. The bytes 01 0C FE are a found
            // gain of 0xFE0C, or -500 hundredths.
            gain = {b[0] == 1, b[0] == 1 ? hundredths : std::int16_t{0}};
            sound = sound && b[0] <= 1 && hundredths >= -gain_limit && hundredths <= gain_limit;
        }
    }
    // Clearing out keeps a caller from using a half-read record.
    if (in.bad || !sound) {
        reader.failed = true;
        out = {};
        return false;
    }
    // Spans the whole record from its path length on, so cache_write_record can copy it without
    // decoding.
    out.size = static_cast<std::size_t>(in.at - out.bytes);
    reader.at = in.at;
    --reader.left;
    return true;
}

void cached_text_units(const CachedText& text, std::uint16_t* units) {
    for (std::size_t i = 0; i < text.units; ++i)
        units[i] = static_cast<std::uint16_t>(little(text.bytes + 2 * i, 2));
}

void cache_write_start(CacheWriter& w, const std::uint16_t* folder, std::size_t folder_length,
                       const char* module_version) {
    // Forgets any buffer w held without freeing it: the caller must have freed it or taken it over
    // before.
    w = {};
    put(w, cache_magic, cache_magic_size);
    put_number(w, cache_format_version, 4);
    put_units(w, folder, folder_length);
    const std::size_t version_length = strnlen(module_version, cache_version_most);
    put_number(w, version_length, 2);
    put(w, module_version, version_length);
    put_number(w, 0, 4); // the count, set at the end
    w.failed = w.failed || folder_length > 0xFFFF;
}

void cache_write_entry(CacheWriter& w, const CacheEntry& e) {
    // The limits next_cache_record applies to a path; one bad path fails the whole cache.
    if (e.path.length == 0 || e.path.length > cache_path_most) {
        w.failed = true;
        return;
    }
    std::uint8_t flags = (e.shortcut ? flag_shortcut : 0) | (e.refused ? flag_refused : 0);
    if (!e.refused)
        flags |= (e.has_id3v1 ? flag_id3v1 : 0) | (e.id3v2 != nullptr ? flag_id3v2 : 0) |
                 (e.gains != nullptr ? flag_gains : 0);
    // The fields from here on must keep the order in which next_cache_record reads them.
    put_number(w, e.path.length, 2);
    put(w, e.path.units, e.path.length);
    put_number(w, flags, 1);
    put_number(w, e.state.size, 8);
    put_number(w, e.state.write_time, 8);
    put_number(w, e.state.change_time, 8);
    put_number(w, e.state.file_index, 8);
    if (e.shortcut) {
        put_number(w, e.target.size, 8);
        put_number(w, e.target.write_time, 8);
    }
    if (!e.refused) {
        put_number(w, e.length_ms, 4);
        if (e.has_id3v1)
            put(w, e.id3v1, tag_size);
        if (e.id3v2 != nullptr) {
            const Id3v2Text* texts[cache_texts] = {&e.id3v2->title, &e.id3v2->artist,
                                                   &e.id3v2->album, &e.id3v2->year,
                                                   &e.id3v2->track};
            // A longer text is cut to cache_text_most, since the reader refuses a record with
            // more.
            for (const Id3v2Text* text : texts)
                put_units(w, text->units,
                          text->length < cache_text_most ? text->length : cache_text_most);
        }
        for (int i = 0; e.gains != nullptr && i < 6; ++i) {
            const Gain& gain = *gain_fields(*e.gains, i);
            put_number(w, gain.found ? 1 : 0, 1);
            put_number(w, static_cast<std::uint16_t>(gain.found ? gain.hundredths : 0), 2);
        }
    }
    ++w.records;
}

// The copy is valid at any place because a record holds no offsets. Its bytes must lie outside w's
// own buffer, which put may move.
void cache_write_record(CacheWriter& w, const CacheRecord& record) {
    put(w, record.bytes, record.size);
    ++w.records;
}

bool cache_write_finish(CacheWriter& w) {
    // Must come first: a writer that failed early may have no buffer to read the lengths from.
    if (w.failed)
        return false;
    // The count sits just before the first record: behind the header's
    // variable parts, found again from their lengths.
    std::size_t at = cache_magic_size + 4;
    // With a folder of 10 units and a version of 5 bytes, at goes from 12 to 34 to 41, where the
    // count lies.
    at += 2 + 2 * little(w.bytes + at, 2);
    at += 2 + little(w.bytes + at, 2);
    for (int i = 0; i < 4; ++i)
        w.bytes[at + i] = static_cast<std::uint8_t>(w.records >> (8 * i));
    // Hashed after the count is in place, as the hash covers it, and before its own four bytes are
    // appended.
    put_number(w, fnv1a(w.bytes, w.size), 4);
    return !w.failed;
}

void cache_writer_free(CacheWriter& w) {
    // Leaves w empty, so freeing it again does nothing. A caller that keeps the finished bytes
    // must clear w instead of calling this.
    std::free(w.bytes);
    w = {};
}
