// Library cache files through the reader, as they are and with their
// checksum made to match, so that the records behind it are read too: no
// read leaves the bytes, every record yielded lies within them and within
// the limits, and the records copied into a new cache read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/cache_file.h"

namespace {

// Turns each input into a cache file and aborts on the first broken rule, which is how the fuzzer
// learns of a failure. The entry point runs the bytes twice through read_and_copy, the second time
// with a matching checksum. Each pass collects checked records, writes them to a new cache and
// reads that back for comparison. The records point into the buffer they were read from, so that
// buffer must outlive them.
void require(bool condition) {
    if (!condition)
        std::abort();
}

const std::uint16_t folder[] = {'C', ':', '\\', 'M', 'P', '3', '\\'};
constexpr std::size_t folder_length = sizeof folder / sizeof *folder;

// Compares count with the room left instead of forming p + count, which could overflow: with 10
// bytes left, a count of 11 fails.
bool within(const void* p, std::size_t count, const std::uint8_t* begin, const std::uint8_t* end) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return b >= begin && b <= end && count <= static_cast<std::size_t>(end - b);
}

void check_record(const CacheRecord& r, const std::uint8_t* begin, const std::uint8_t* end) {
    require(within(r.bytes, r.size, begin, end));
    require(r.path.length > 0 && r.path.length <= cache_path_most);
    require(within(r.path.units, r.path.length, r.bytes, r.bytes + r.size));
    require(std::memchr(r.path.units, 0, r.path.length) == nullptr);
    // A refused record must claim no tags or gains, and its remaining fields go unchecked.
    if (r.refused) {
        require(!r.has_id3v1 && !r.has_id3v2 && !r.gains_read);
        return;
    }
    if (r.has_id3v1)
        require(within(r.id3v1, tag_size, r.bytes, r.bytes + r.size));
    for (const CachedText& text : r.id3v2) {
        require(!r.has_id3v2 || text.units <= cache_text_most);
        // Each unit takes two bytes, so 30 units need 60 bytes inside the record.
        if (r.has_id3v2)
            require(within(text.bytes, 2 * text.units, r.bytes, r.bytes + r.size));
    }
    const Gain* gains[] = {&r.gains.id3v2.track, &r.gains.id3v2.album, &r.gains.ape.track,
                           &r.gains.ape.album,   &r.gains.lame.track,  &r.gains.lame.album};
    // The limits hold even for gains not found, and none may be found unless gains_read is set.
    for (const Gain* g : gains)
        require(g->hundredths >= -gain_limit && g->hundredths <= gain_limit &&
                (r.gains_read || !g->found));
}

std::vector<CacheRecord> read_all(const std::uint8_t* data, std::size_t size) {
    std::vector<CacheRecord> records;
    CacheReader reader;
    // An unusable file gives no records, so read_and_copy then round-trips an empty cache.
    if (open_cache(data, size, folder, folder_length, reader) != CacheVerdict::usable)
        return records;
    CacheRecord record;
    while (next_cache_record(reader, record)) {
        check_record(record, data, data + size);
        records.push_back(record);
    }
    return records;
}

void read_and_copy(const std::uint8_t* data, std::size_t size) {
    const std::vector<CacheRecord> records = read_all(data, size);
    CacheWriter w;
    cache_write_start(w, folder, folder_length, "fuzz");
    for (const CacheRecord& record : records)
        cache_write_record(w, record);
    require(cache_write_finish(w));
    const std::vector<CacheRecord> again = read_all(w.bytes, w.size);
    require(again.size() == records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        require(again[i].size == records[i].size &&
                std::memcmp(again[i].bytes, records[i].bytes, records[i].size) == 0);
    // Freed last, since the records in again point into w.bytes.
    cache_writer_free(w);
}

std::uint32_t fnv1a(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy, because the checksum is written in place and the fuzzer's input must stay unchanged.
    std::vector<std::uint8_t> bytes(data, data + size);
    read_and_copy(bytes.data(), bytes.size());
    // The same bytes with the checksum they would need in their last four.
    if (size >= 4) {
        const std::uint32_t sum = fnv1a(bytes.data(), size - 4);
        // Lowest byte first: a sum of 0x11223344 is stored as 44 33 22 11.
        for (int i = 0; i < 4; ++i)
            bytes[size - 4 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(sum >> (8 * i));
        read_and_copy(bytes.data(), bytes.size());
    }
    return 0;
}
