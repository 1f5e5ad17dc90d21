#include "playback/shuffle_order.h"

#include <cstdlib>

namespace {

// A round for more tracks than this is not worth its memory inside the game
// (8 bytes a track); such a list gets plain random draws. No folder the game
// can list comes near it.
constexpr std::uint32_t most_round_tracks = 1u << 22;

// splitmix64; any value, zero included, is a good state.
std::uint64_t generator_state = 0x853C49E6748FEA9Bu;

// The list the round and the history belong to.
std::uint32_t list_count = 0;

// A permutation of the list: order[0, played) has played in this round, the
// rest has not. position is its inverse, so any track is found in O(1).
// Null when the list has no round (empty, too large, or no memory).
std::uint32_t* order = nullptr;
std::uint32_t* position = nullptr;
std::uint32_t order_room = 0;
std::uint32_t played = 0;
// The round's first draws leave out the tracks that ended the round before
// it, kept at the end of order: while played is below this, draws come from
// order[played, list_count - kept_back).
std::uint32_t kept_back = 0;

// Tracks that end a round and play in none of the next one's first as many
// places: half the list, so that a repeat across a round's start is never
// closer than that, and at most 20, so that a large list stays open.
constexpr std::uint32_t most_kept_back = 20;
std::uint32_t tracks_kept_back(std::uint32_t count) {
    return count / 2 < most_kept_back ? count / 2 : most_kept_back;
}

// A ring of the last tracks that started, oldest first from history_first.
std::uint32_t history[shuffle_history_length];
std::uint32_t history_first = 0;
std::uint32_t history_size = 0;
std::uint32_t cursor = 0; // the playing track's entry, counted from the oldest
bool step_back_pending = false;

std::uint32_t next_bits(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

std::uint32_t draw_below(std::uint32_t bound) {
    return ::draw_below(generator_state, bound);
}

void swap_places(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t track_a = order[a];
    const std::uint32_t track_b = order[b];
    order[a] = track_b;
    order[b] = track_a;
    position[track_b] = a;
    position[track_a] = b;
}

// Moves the track at place (not yet played) into the played part.
std::uint32_t take(std::uint32_t place) {
    swap_places(played, place);
    return order[played++];
}

// A full round: the next one starts, its first draws leaving out the last
// tracks of this one, which order already holds at its end. The playing
// track (last; list_count for none) is left out too: where the round did
// not end with it (the host moved), it takes the place of the earliest.
void start_next_round(std::uint32_t last) {
    played = 0;
    kept_back = tracks_kept_back(list_count);
    if (kept_back > 0 && last < list_count && position[last] < list_count - kept_back)
        swap_places(position[last], list_count - kept_back);
}

void mark_played(std::uint32_t track) {
    if (order == nullptr)
        return;
    // A full round makes the track the first of the next one.
    if (played == list_count)
        start_next_round(list_count);
    if (position[track] >= played)
        take(position[track]);
}

// A track to follow last (list_count when there is none). In a list of two or
// more it is never last itself: a round cannot hold last twice except across
// its start, and the draws without a round just leave last out.
std::uint32_t draw_track(std::uint32_t last) {
    const bool avoid_last = list_count > 1 && last < list_count;
    if (order == nullptr) {
        if (!avoid_last)
            return draw_below(list_count);
        const std::uint32_t track = draw_below(list_count - 1);
        return track >= last ? track + 1 : track;
    }
    if (played == list_count)
        start_next_round(last);
    const std::uint32_t open_end = played < kept_back ? list_count - kept_back : list_count;
    return take(played + draw_below(open_end - played));
}

std::uint32_t& history_entry(std::uint32_t entry) {
    return history[(history_first + entry) % shuffle_history_length];
}

void record_track(std::uint32_t track) {
    if (history_size > 0)
        history_size = cursor + 1;
    if (history_size == shuffle_history_length) {
        history_first = (history_first + 1) % shuffle_history_length;
        --history_size;
    }
    history_entry(history_size) = track;
    cursor = history_size++;
}

void allocate_round(std::uint32_t count) {
    if (order != nullptr && order_room == count)
        return;
    std::free(order);
    order = nullptr;
    position = nullptr;
    order_room = 0;
    if (count == 0 || count > most_round_tracks)
        return;
    auto* block = static_cast<std::uint32_t*>(std::malloc(2 * sizeof(std::uint32_t) * count));
    if (block == nullptr)
        return;
    order = block;
    position = block + count;
    order_room = count;
}

} // namespace

// Multiply and reject (Lemire): uniform below bound, and the rejection that
// keeps it so is rare enough that no division is done in most draws.
std::uint32_t draw_below(std::uint64_t& state, std::uint32_t bound) {
    std::uint64_t product = static_cast<std::uint64_t>(next_bits(state)) * bound;
    std::uint32_t low = static_cast<std::uint32_t>(product);
    if (low < bound) {
        const std::uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(next_bits(state)) * bound;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

void seed_shuffle_order(std::uint64_t seed) {
    generator_state = seed;
}

void reset_shuffle_order(std::uint32_t count) {
    list_count = count;
    allocate_round(count);
    if (order != nullptr) {
        // Starting from the same permutation, a seed always gives the same order.
        for (std::uint32_t i = 0; i < count; ++i) {
            order[i] = i;
            position[i] = i;
        }
    }
    played = 0;
    kept_back = 0;
    history_first = 0;
    history_size = 0;
    cursor = 0;
    step_back_pending = false;
}

void note_track_played(std::uint32_t count, std::uint32_t index) {
    if (count != list_count)
        reset_shuffle_order(count);
    // The playing track told again (each frame does): nothing has started.
    if (history_size > 0 && history_entry(cursor) == index)
        return;
    // A step back asked for while shuffle was on, then not taken because it
    // went off, must not surface at some later shuffled advance.
    step_back_pending = false;
    if (index >= count)
        return;
    record_track(index);
    mark_played(index);
}

void restart_shuffle_round(std::uint32_t count, std::uint32_t current) {
    if (count != list_count)
        reset_shuffle_order(count);
    played = 0;
    kept_back = 0;
    if (current < count)
        mark_played(current);
}

void step_back_in_shuffle_order() {
    step_back_pending = true;
}

std::uint32_t next_shuffled_track(std::uint32_t count, std::uint32_t current) {
    if (count != list_count)
        reset_shuffle_order(count);
    if (count == 0)
        return 0;
    if (current < count && (history_size == 0 || history_entry(cursor) != current)) {
        record_track(current);
        mark_played(current);
    }

    if (step_back_pending) {
        step_back_pending = false;
        if (history_size > 0) {
            // At the oldest entry there is nothing earlier: it plays again.
            if (cursor > 0)
                --cursor;
            return history_entry(cursor);
        }
    }
    if (history_size > 0 && cursor + 1 < history_size)
        return history_entry(++cursor);

    const std::uint32_t last = history_size > 0 ? history_entry(cursor) : count;
    const std::uint32_t track = draw_track(last);
    record_track(track);
    return track;
}
