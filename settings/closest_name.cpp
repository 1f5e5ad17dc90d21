/*
 * Counts the single-letter edits between a word and each known name offered, and remembers the
 * nearest name so far. A caller constructs a ClosestName on the word, calls consider once per
 * candidate and then reads best. The word and the names are held as pointers, so their text must
 * outlive the object.
 */
#include "settings/closest_name.h"

#include <cstring>

#include "settings/ascii.h"

namespace {

// Longer words are no typing slip of a known name, and the rows below stay
// small.
constexpr std::size_t longest_compared = 32;

std::size_t distance(const char* word, std::size_t length, const char* known,
                     std::size_t known_length) {
    // Three rows of the edit table are enough, as a swap looks back two rows; before_last holds no
    // values until the second letter, hence the i > 1 test below.
    std::size_t rows[3][longest_compared + 1];
    std::size_t* before_last = rows[0];
    std::size_t* last = rows[1];
    std::size_t* row = rows[2];
    for (std::size_t j = 0; j <= known_length; ++j)
        last[j] = j;
    for (std::size_t i = 1; i <= length; ++i) {
        row[0] = i;
        const char c = fold_ascii(word[i - 1]);
        for (std::size_t j = 1; j <= known_length; ++j) {
            std::size_t best = last[j - 1] + (c == known[j - 1] ? 0 : 1);
            if (last[j] + 1 < best)
                best = last[j] + 1;
            if (row[j - 1] + 1 < best)
                best = row[j - 1] + 1;
            // Neighbours swapped cost one step, so "hoem" is one step from "home", not two.
            if (i > 1 && j > 1 && c == known[j - 2] && fold_ascii(word[i - 2]) == known[j - 1] &&
                before_last[j - 2] + 1 < best)
                best = before_last[j - 2] + 1;
            row[j] = best;
        }
        std::size_t* spare = before_last;
        before_last = last;
        last = row;
        row = spare;
    }
    return last[known_length];
}

} // namespace

void ClosestName::consider(const char* known) {
    const std::size_t known_length = std::strlen(known);
    if (length_ == 0 || length_ > longest_compared || known_length > longest_compared)
        return;
    // By length, "home" allows 4 / 3 = 1 step and "up" none.
    std::size_t reach = most_apart;
    if (reach_ == NameReach::by_length && known_length / 3 < reach)
        reach = known_length / 3;
    // Lengths further apart than the steps allowed need no reckoning.
    const std::size_t apart =
        known_length > length_ ? known_length - length_ : length_ - known_length;
    if (apart > reach)
        return;
    const std::size_t steps = distance(word_, length_, known, known_length);
    if (steps <= reach && steps < best_distance_) {
        best_ = known;
        best_distance_ = steps;
    }
}
