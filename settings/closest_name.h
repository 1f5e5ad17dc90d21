// The known name a mistyped one most likely meant: a settings key, a title
// field, a key or pad button name.
#pragma once

#include <cstddef>
#include <cstdint>

// How many steps a word may be from a name: two; or, among names as short as
// key names, by the name's length (none under three letters, one under six,
// two from six), so that Esc is not taken for End nor Uo for Up.
enum class NameReach : std::uint8_t { two_steps, by_length };

// Letters added, dropped, changed or two neighbours swapped (letter case
// aside) between a word and each lower-case name it is shown; the nearest
// name within reach wins, the first of equals.
class ClosestName {
public:
    ClosestName(const char* word, std::size_t length, NameReach reach = NameReach::two_steps)
        : word_(word), length_(length), reach_(reach) {}
    void consider(const char* known);
    // Null when no name was within two steps.
    const char* best() const { return best_; }

private:
    const char* word_;
    std::size_t length_;
    NameReach reach_;
    const char* best_ = nullptr;
    std::size_t best_distance_ = most_apart + 1;

    static constexpr std::size_t most_apart = 2;
};
