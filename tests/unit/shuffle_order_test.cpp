#include "playback/shuffle_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using Tracks = std::vector<std::uint32_t>;

// The order is module-wide: every test starts from one seed and an empty list.
class ShuffleOrder : public ::testing::Test {
protected:
    void SetUp() override {
        seed_shuffle_order(12345);
        reset_shuffle_order(0);
    }

    // A new list of count tracks whose first track, first, starts as a tune-in.
    void start(std::uint32_t count, std::uint32_t first) {
        // The reset comes first so that the report lands in the new list's empty round and
        // history, making first the oldest entry a step back can reach.
        reset_shuffle_order(count);
        note_track_played(count, first);
        count_ = count;
        current_ = first;
    }

    // Advances as the module does: the track that plays next becomes current.
    std::uint32_t advance() {
        current_ = next_shuffled_track(count_, current_);
        return current_;
    }

    // Each draw feeds the next through current_, so the result is a continuous run that leaves out
    // the track playing before the call.
    Tracks advance(std::size_t times) {
        Tracks tracks;
        for (std::size_t i = 0; i < times; ++i)
            tracks.push_back(advance());
        return tracks;
    }

    // The step back is only a request; the draw that follows answers it, and current_ ends up on
    // the earlier track.
    std::uint32_t back() {
        step_back_in_shuffle_order();
        return advance();
    }

    // The module receives these with each draw, so a test that calls it directly must set them
    // itself before using advance() or back().
    std::uint32_t count_ = 0;
    std::uint32_t current_ = 0;
};

// After sorting, slot i must hold i. A duplicate shifts some slot, a short list fails the bounds
// test, and a long one fails the final size check.
bool is_permutation_of_list(Tracks tracks, std::uint32_t count) {
    std::sort(tracks.begin(), tracks.end());
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i >= tracks.size() || tracks[i] != i)
            return false;
    }
    return tracks.size() == count;
}

bool contains(const Tracks& tracks, std::uint32_t track) {
    return std::find(tracks.begin(), tracks.end(), track) != tracks.end();
}

} // namespace

TEST_F(ShuffleOrder, EveryRoundPlaysEachTrackOnceAndNeverStartsWithTheLastTrack) {
    for (std::uint32_t count : {1u, 2u, 3u, 1000u}) {
        for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
            SCOPED_TRACE(testing::Message() << "count " << count << " seed " << seed);
            seed_shuffle_order(seed);
            start(count, count / 2);
            Tracks played{current_};
            // The tuned-in track opens round one, so five rounds need one draw fewer: for count 3,
            // 14 draws plus the first make 15 tracks.
            const Tracks more = advance(5 * count - 1);
            played.insert(played.end(), more.begin(), more.end());
            for (std::uint32_t round = 0; round < 5; ++round) {
                const Tracks tracks(played.begin() + round * count,
                                    played.begin() + (round + 1) * count);
                EXPECT_TRUE(is_permutation_of_list(tracks, count)) << "round " << round;
                // A list of one track has no choice but to repeat it, so the boundary check needs
                // at least two.
                if (round > 0 && count > 1)
                    EXPECT_NE(tracks.front(), played[round * count - 1]) << "round " << round;
            }
        }
    }
}

// Across a round's start, the previous round's last half (at most 20 tracks)
// plays in none of the new round's first as many places: a track comes back
// no sooner than that many tracks and one after, and no later rule holds a
// track back further.
TEST_F(ShuffleOrder, ARepeatAcrossARoundsStartIsNeverCloserThanHalfTheList) {
    for (std::uint32_t count : {2u, 3u, 4u, 5u, 17u, 40u, 41u, 60u, 1000u}) {
        const std::uint32_t kept_back = std::min(count / 2, 20u);
        std::size_t smallest_gap = SIZE_MAX;
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << "count " << count << " seed " << seed);
            seed_shuffle_order(seed);
            start(count, 0);
            Tracks played{current_};
            const std::size_t rounds = count > 100 ? 3 : 12;
            const Tracks more = advance(rounds * count - 1);
            played.insert(played.end(), more.begin(), more.end());
            std::vector<std::size_t> last_place(count, SIZE_MAX);
            for (std::size_t place = 0; place < played.size(); ++place) {
                std::size_t& last = last_place[played[place]];
                if (last != SIZE_MAX)
                    smallest_gap = std::min(smallest_gap, place - last);
                last = place;
            }
            for (std::size_t round = 0; round < rounds; ++round)
                ASSERT_TRUE(is_permutation_of_list(
                    Tracks(played.begin() + static_cast<std::ptrdiff_t>(round * count),
                           played.begin() + static_cast<std::ptrdiff_t>((round + 1) * count)),
                    count))
                    << "round " << round;
        }
        EXPECT_GE(smallest_gap, kept_back + 1) << "count " << count;
        // In a large list the closest repeat is too rare to be met here.
        if (count <= 60)
            EXPECT_EQ(smallest_gap, kept_back + 1) << "count " << count;
    }
}

TEST_F(ShuffleOrder, TwoTracksAlternate) {
    start(2, 1);
    // No seed can change this: 0 is all that remains of the first round, and each later round may
    // not open with the track just heard.
    EXPECT_EQ(advance(6), (Tracks{0, 1, 0, 1, 0, 1}));
}

TEST_F(ShuffleOrder, TracksTheGameChoseCountAsPlayed) {
    start(8, 0);
    Tracks round{0};
    const Tracks first = advance(3);
    round.insert(round.end(), first.begin(), first.end());

    // A tune-in to a track not played yet, and one to a track already played.
    std::uint32_t fresh = 0;
    // At most four of the eight tracks are in round, so the search ends inside the list.
    while (contains(round, fresh))
        ++fresh;
    note_track_played(8, fresh);
    current_ = fresh;
    round.push_back(fresh);
    // Replaying a played track must not use up a place in the round: five distinct tracks are
    // done, leaving exactly three to draw.
    note_track_played(8, round[1]);
    current_ = round[1];

    const Tracks rest = advance(3);
    round.insert(round.end(), rest.begin(), rest.end());
    EXPECT_TRUE(is_permutation_of_list(round, 8));

    // The round is complete: a tune-in now is the first track of the next one.
    note_track_played(8, 5);
    current_ = 5;
    Tracks next{5};
    const Tracks drawn = advance(7);
    next.insert(next.end(), drawn.begin(), drawn.end());
    EXPECT_TRUE(is_permutation_of_list(next, 8));
}

TEST_F(ShuffleOrder, UnreportedCurrentTrackCountsAsPlayed) {
    // Nothing is reported here; the current track passed to the first draw is the only sign that 3
    // is playing.
    reset_shuffle_order(5);
    count_ = 5;
    current_ = 3;
    Tracks round{3};
    const Tracks rest = advance(4);
    round.insert(round.end(), rest.begin(), rest.end());
    EXPECT_TRUE(is_permutation_of_list(round, 5));
    EXPECT_EQ(back(), round[3]);
}

TEST_F(ShuffleOrder, RebuildMidRoundStartsAFreshRoundAndHistory) {
    start(6, 0);
    advance(3);
    // This request is left unanswered on purpose, to see that the reset in start() discards it.
    step_back_in_shuffle_order();

    start(9, 4);
    EXPECT_NE(advance(), 4u) << "the step back asked for the old list";
    EXPECT_EQ(back(), 4u);
    EXPECT_EQ(back(), 4u) << "nothing of the old list is left behind it";

    Tracks round{4};
    // The steps back left the history at 4, so the first of these eight draws replays the track
    // found above and seven are new.
    const Tracks rest = advance(8);
    round.insert(round.end(), rest.begin(), rest.end());
    EXPECT_TRUE(is_permutation_of_list(round, 9));
}

TEST_F(ShuffleOrder, CountChangeWithoutResetActsAsReset) {
    start(5, 0);
    advance(2);
    // Again a pending request, this time to be dropped by the changed count alone.
    step_back_in_shuffle_order();

    count_ = 7;
    current_ = 6;
    Tracks round{6};
    round.push_back(advance());
    EXPECT_EQ(back(), 6u);
    EXPECT_EQ(back(), 6u);
    EXPECT_EQ(advance(), round[1]);
    // 6 and round[1] are already played, so five more complete the seven.
    const Tracks rest = advance(5);
    round.insert(round.end(), rest.begin(), rest.end());
    EXPECT_TRUE(is_permutation_of_list(round, 7));

    // The same through a report: a list of three, where the old tracks are gone.
    note_track_played(3, 2);
    count_ = 3;
    current_ = 2;
    EXPECT_EQ(back(), 2u);
    const Tracks three = advance(2);
    EXPECT_TRUE(is_permutation_of_list({2, three[0], three[1]}, 3));
}

TEST_F(ShuffleOrder, StepsBackThroughTheHistoryAndForwardAgain) {
    start(20, 7);
    Tracks played{7};
    const Tracks drawn = advance(9);
    played.insert(played.end(), drawn.begin(), drawn.end());

    // Visits i = 8, 7, 6, 5: four steps back from played[9], which the next loop retraces.
    for (std::size_t i = 9; i-- > 5;)
        EXPECT_EQ(back(), played[i]);
    for (std::size_t i = 6; i < 10; ++i)
        EXPECT_EQ(advance(), played[i]);
    // Past the newest entry the round goes on where it was.
    const Tracks rest = advance(10);
    played.insert(played.end(), rest.begin(), rest.end());
    EXPECT_TRUE(is_permutation_of_list(played, 20));
}

TEST_F(ShuffleOrder, TrackStartedAfterStepsBackDropsTheHistoryAheadOfIt) {
    start(20, 0);
    Tracks played{0};
    const Tracks drawn = advance(5);
    played.insert(played.end(), drawn.begin(), drawn.end());
    back();
    back(); // now at played[3]

    std::uint32_t tune_in = 0;
    while (contains(played, tune_in))
        ++tune_in;
    note_track_played(20, tune_in);
    current_ = tune_in;
    EXPECT_EQ(back(), played[3]);
    EXPECT_EQ(advance(), tune_in);
    // The report cut off played[4] and played[5], so this is a new draw, and the unfinished round
    // of 20 cannot repeat a played track.
    EXPECT_FALSE(contains(played, advance())) << "played[4] is no longer ahead";
}

TEST_F(ShuffleOrder, StepBackFromTheOldestEntryPlaysItAgain) {
    start(4, 2);
    EXPECT_EQ(back(), 2u);
    EXPECT_EQ(back(), 2u);
    const std::uint32_t next = advance();
    EXPECT_NE(next, 2u);
    EXPECT_EQ(back(), 2u);
    EXPECT_EQ(advance(), next);
}

TEST_F(ShuffleOrder, HistoryHoldsTheLast64Tracks) {
    start(1000, 0);
    Tracks played{0};
    const Tracks drawn = advance(99);
    played.insert(played.end(), drawn.begin(), drawn.end());

    // 63 steps reach the oldest entry kept, played[36]; further steps stay.
    for (std::size_t i = 99; i-- > 36;)
        ASSERT_EQ(back(), played[i]) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(back(), played[36]);
    for (std::size_t i = 37; i < 100; ++i)
        ASSERT_EQ(advance(), played[i]) << i;
    EXPECT_FALSE(contains(played, advance()));
}

TEST_F(ShuffleOrder, TracksInOrderFillTheHistoryAndDropAStepBackLeftPending) {
    start(10, 0);
    // Shuffle on: F4 asks for a step back; then shuffle goes off before the
    // advance, and the module plays in order, reporting each track.
    step_back_in_shuffle_order();
    for (std::uint32_t track = 1; track <= 4; ++track)
        note_track_played(10, track);
    current_ = 4;
    const std::uint32_t next = advance();
    // Tracks 0 to 4 are used up in this round, so a new draw must come from 5 to 9.
    EXPECT_GT(next, 4u) << "a new draw, not a step back";
    EXPECT_EQ(back(), 4u);
    EXPECT_EQ(back(), 3u);
    EXPECT_EQ(back(), 2u);
}

TEST_F(ShuffleOrder, SeedsDecideTheOrder) {
    auto order_of = [this](std::uint64_t seed) {
        seed_shuffle_order(seed);
        // Each run begins with the same list and first track, so only the seed can make the orders
        // differ.
        start(1000, 0);
        return advance(20);
    };
    const Tracks first = order_of(0x1234);
    EXPECT_EQ(order_of(0x1234), first);
    EXPECT_NE(order_of(0x1235), first);
    EXPECT_NE(order_of(0), first);
}

TEST_F(ShuffleOrder, IndicesOutsideTheListAreNeverReturnedNorRecorded) {
    EXPECT_EQ(next_shuffled_track(0, 0), 0u);
    EXPECT_EQ(next_shuffled_track(0, 5), 0u);

    start(3, 1);
    note_track_played(3, 3);
    note_track_played(3, 0xFFFFFFFF);
    // An invalid current track must not enter the history either: the step back below finds 1, not
    // 3, 0xFFFFFFFF or 7.
    current_ = 7;
    const std::uint32_t next = advance();
    EXPECT_LT(next, 3u);
    EXPECT_NE(next, 1u);
    EXPECT_EQ(back(), 1u);
}

TEST_F(ShuffleOrder, ListTooLargeForARoundGetsRandomDrawsAndKeepsItsHistory) {
    for (std::uint32_t count : {0xFFFFFFFFu, (1u << 22) + 1}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        start(count, count - 1);
        Tracks played{count - 1};
        for (int i = 0; i < 200; ++i) {
            const std::uint32_t previous = current_;
            played.push_back(advance());
            ASSERT_LT(current_, count);
            // Only neighbours must differ, since independent draws may bring back an earlier
            // track.
            ASSERT_NE(current_, previous);
        }
        EXPECT_EQ(back(), played[199]);
        EXPECT_EQ(back(), played[198]);
        EXPECT_EQ(advance(), played[199]);
        EXPECT_EQ(advance(), played[200]);
    }
}

TEST_F(ShuffleOrder, SwitchingShuffleOnStartsAFreshRound) {
    // Seven of eight tracks played in order before shuffle went on.
    start(8, 0);
    for (std::uint32_t track = 1; track < 7; ++track)
        note_track_played(8, track);
    current_ = 6;
    // Without the restart, 7 would be the only track left in the round; with it, only the current
    // track 6 counts as played.
    restart_shuffle_round(8, current_);
    Tracks round = advance(7);
    round.push_back(6);
    EXPECT_TRUE(is_permutation_of_list(round, 8)) << "every other track once, not just the eighth";
    // The history is kept: a step back goes to what played in order.
    Tracks back;
    for (int i = 0; i < 8; ++i)
        back.push_back(this->back());
    // The history holds 0 to 6 and then seven draws, 14 entries in all. Eight steps back from
    // index 13 reach index 5, which is track 5.
    EXPECT_EQ(back[7], 5u);
}
