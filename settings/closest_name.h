// The known name a mistyped one most likely meant: a settings key, a title
// field.
#pragma once

#include <cstddef>

// Letters added, dropped, changed or two neighbours swapped (letter case
// aside) between a word and each lower-case name it is shown; the nearest
// name within two such steps wins, the first of equals.
class ClosestName {
public:
    ClosestName(const char* word, std::size_t length) : word_(word), length_(length) {}
    void consider(const char* known);
    // Null when no name was within two steps.
    const char* best() const { return best_; }

private:
    const char* word_;
    std::size_t length_;
    const char* best_ = nullptr;
    std::size_t best_distance_ = most_apart + 1;

    static constexpr std::size_t most_apart = 2;
};
