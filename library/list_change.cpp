/*
 * Counts what separates two track lists by sorting an array of indices over each and walking both
 * in step, finds one name by its bytes, and words the counts as a notice. The names stay where
 * they are; only indices move. The sort and the walk use the same byte order, and the counts hold
 * only as long as they do.
 */
#include "library/list_change.h"

#include <algorithm>
#include <cstring>

#include "text/format.h"

namespace {

// Byte order, the shorter first where one name starts the other.
int compare(TrackName a, TrackName b) {
    const int bytes = std::memcmp(a.text, b.text, a.length < b.length ? a.length : b.length);
    if (bytes != 0)
        return bytes;
    return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

bool same(TrackName a, TrackName b) {
    return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

void sort_names(const TrackName* names, std::uint32_t* order, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order, order + count, [names](std::uint32_t a, std::uint32_t b) {
        return compare(names[a], names[b]) < 0;
    });
}

// A number with a comma between each three digits.
std::size_t grouped(char* out, std::size_t room, std::uint32_t number) {
    // The largest 32-bit number, 4294967295, takes ten digits and its zero.
    char digits[12];
    const std::size_t count = format_text(digits, sizeof digits, "%u", number);
    std::size_t length = 0;
    for (std::size_t i = 0; i < count && length + 1 < room; ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: 1204 has
        // three left at i = 1 and becomes 1,204.
        if (i > 0 && (count - i) % 3 == 0) {
            out[length++] = ',';
            if (length + 1 >= room)
                break;
        }
        out[length++] = digits[i];
    }
    out[length] = '\0';
    return length;
}

} // namespace

ListChange compare_track_lists(const TrackName* before, std::uint32_t before_count,
                               const TrackName* after, std::uint32_t after_count,
                               std::uint32_t* order) {
    // One array serves both lists: the first before_count indices are the old list's, the rest the
    // new list's.
    std::uint32_t* old_order = order;
    std::uint32_t* new_order = order + before_count;
    sort_names(before, old_order, before_count);
    sort_names(after, new_order, after_count);
    ListChange change = {0, 0};
    std::uint32_t i = 0;
    std::uint32_t k = 0;
    while (i < before_count && k < after_count) {
        const int order_of = compare(before[old_order[i]], after[new_order[k]]);
        // The lesser name cannot come later in the other list, which is sorted, so it has no
        // partner and its side alone moves on. Equal names pair off one for one: A against A, A
        // leaves one added.
        if (order_of < 0) {
            ++change.gone;
            ++i;
        } else if (order_of > 0) {
            ++change.added;
            ++k;
        } else {
            ++i;
            ++k;
        }
    }
    // Whatever one list still holds when the other runs out has no partner.
    change.gone += before_count - i;
    change.added += after_count - k;
    return change;
}

std::uint32_t find_track_name(const TrackName* names, std::uint32_t count, TrackName name) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (same(names[i], name))
            return i;
    }
    return no_track_found;
}

std::size_t library_notice(char* out, std::size_t room, std::uint32_t count,
                           const ListChange* change) {
    char tracks[16];
    grouped(tracks, sizeof tracks, count);
    const char* noun = count == 1 ? "track" : "tracks";
    if (change == nullptr)
        return format_text(out, room, "Library: %s %s", tracks, noun);
    char added[16];
    char gone[16];
    grouped(added, sizeof added, change->added);
    grouped(gone, sizeof gone, change->gone);
    return format_text(out, room, "Library: %s %s (+%s, -%s)", tracks, noun, added, gone);
}
