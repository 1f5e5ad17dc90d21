#include "playback/advance.h"

#include <cstring>

#include "catalogue/tag.h"

std::int32_t pending_previous = 0;
std::uint32_t random_state = 1;

std::uint32_t next_random() {
    random_state = random_state * 214013u + 2531011u;
    return (random_state >> 16) & 0x7FFFu;
}

std::uint32_t choose_track_index(std::uint32_t count, std::uint32_t index, bool shuffle) {
    if (shuffle)
        return next_random() % count;
    if (pending_previous == -1) {
        pending_previous = 0;
        return index == 0 ? count - 1 : index - 1;
    }
    return index == count - 1 ? 0 : index + 1;
}

namespace {

// Appends a tag text field: its bytes up to the first zero, never more than
// the field holds, since a full field carries no zero of its own.
char* append_field(char* out, const std::uint8_t* field) {
    const void* zero = std::memchr(field, 0, tag_field_size);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field)
             : tag_field_size;
    std::memcpy(out, field, length);
    return out + length;
}

} // namespace

void compose_title(char (&out)[title_text_room], const TagRecord* record, const char* file_name,
                   std::size_t name_room) {
    if (record && record->has_tag) {
        char* end = append_field(out, record->tag + tag_artist_offset);
        std::memcpy(end, " - ", 3);
        end = append_field(end + 3, record->tag + tag_title_offset);
        *end = 0;
        return;
    }
    const std::size_t room = name_room < title_text_room - 1 ? name_room : title_text_room - 1;
    const std::size_t length = strnlen(file_name, room);
    std::memcpy(out, file_name, length);
    out[length] = 0;
}

void fit_title(const std::uint16_t* units, std::size_t count, std::uint16_t (&out)[title_units]) {
    constexpr std::size_t most = title_units - 1;
    std::size_t length = 0;
    while (length < count && length <= most && units[length] != 0)
        ++length;
    // length is now at most 90; 90 means the text goes on past what fits.
    if (length > most) {
        length = most;
        const std::uint16_t last = units[most - 1];
        if (last >= 0xD800 && last <= 0xDBFF)
            --length;
    }
    std::memcpy(out, units, length * sizeof *units);
    std::memset(out + length, 0, (title_units - length) * sizeof *out);
}
