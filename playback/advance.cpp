/*
 * Picks the next track's index and fits a title into the host's fixed buffer; the pending step
 * back and the generator's state persist between calls.
 */
#include "playback/advance.h"

#include <cstring>

#include "text/utf.h"

std::int32_t pending_previous = 0;
std::uint32_t pending_jump = no_jump;
std::uint32_t random_state = 1;

std::uint32_t next_random() {
    // Unsigned arithmetic wraps at 32 bits. From state 1 the new state is 2745024, whose upper
    // half gives 41.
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

void fit_title(const std::uint16_t* units, std::size_t count, std::uint16_t (&out)[title_units]) {
    constexpr std::size_t most = title_units - 1;
    std::size_t length = 0;
    while (length < count && length <= most && units[length] != 0)
        ++length;
    // A length of 90 means the text goes on past what fits.
    length = utf16_cut(units, length, most);
    std::memcpy(out, units, length * sizeof *units);
    // At most 89 units were copied, so at least one zero unit always ends the title.
    std::memset(out + length, 0, (title_units - length) * sizeof *out);
}
