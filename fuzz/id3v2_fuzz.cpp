// Whole track files through the ID3v2 reader, from memory: the fields stay
// within their room as well-formed UTF-16, and the reads stay within the file
// and the read budget. The picture found lies within the file, and its copy
// hands over no more bytes than it spans.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catalogue/id3v2.h"

namespace {

struct Memory {
    const std::uint8_t* data;
    std::size_t size;
    int reads;
};

std::size_t read_memory(void* context, std::uint64_t offset, void* out, std::size_t count) {
    Memory& m = *static_cast<Memory*>(context);
    // The first read takes the file's start; every later one is bounded.
    const std::size_t most = m.reads == 0 ? id3v2_first_read : id3v2_read_size;
    if (++m.reads > 1 + id3v2_extra_reads || count > most || offset > m.size ||
        count > m.size - offset || (m.reads == 1 && offset != 0))
        std::abort();
    std::memcpy(out, m.data + offset, count);
    return count;
}

std::size_t latin1_to_utf16(const char* in, std::size_t count, std::uint16_t* out,
                            std::size_t room) {
    if (count > room)
        std::abort();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(in[i]);
    return count;
}

void check_text(const Id3v2Text& t) {
    if (t.length > id3v2_text_room)
        std::abort();
    for (std::size_t i = 0; i < t.length; ++i) {
        const std::uint16_t u = t.units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 == t.length || t.units[i + 1] < 0xDC00 || t.units[i + 1] > 0xDFFF)
                std::abort();
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            std::abort();
        }
    }
}

std::size_t read_anywhere(void* context, std::uint64_t offset, void* out, std::size_t count) {
    const Memory& m = *static_cast<Memory*>(context);
    if (offset > m.size || count > m.size - offset)
        std::abort();
    std::memcpy(out, m.data + offset, count);
    return count;
}

bool count_bytes(void* context, const std::uint8_t*, std::size_t count) {
    *static_cast<std::uint64_t*>(context) += count;
    return true;
}

void check_picture(const std::uint8_t* data, std::size_t size) {
    Memory m{data, size, 0};
    const TagPicture picture = find_tag_picture(Id3v2Source{&m, size, read_memory});
    if (!picture.found)
        return;
    if (picture.file_start > picture.file_end || picture.file_end > size)
        std::abort();
    Memory whole{data, size, 0};
    std::uint64_t handed = 0;
    const std::uint64_t copied =
        copy_tag_picture(Id3v2Source{&whole, size, read_anywhere}, picture, count_bytes, &handed);
    if (copied != handed || handed > picture.file_end - picture.file_start)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Memory m{data, size, 0};
    const Id3v2Source source{&m, size, read_memory};
    Id3v2Fields out;
    const bool tagged = read_id3v2(source, latin1_to_utf16, out);
    check_text(out.title);
    check_text(out.artist);
    if (!tagged && (out.title.length != 0 || out.artist.length != 0))
        std::abort();
    if (tagged && (size < 10 || std::memcmp(data, "ID3", 3) != 0))
        std::abort();
    check_picture(data, size);
    return 0;
}
