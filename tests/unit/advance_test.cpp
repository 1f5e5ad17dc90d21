/*
 * Pins down which track index comes next, the random numbers behind shuffle, and the copying of a
 * title into an array of fixed length. With its last argument true, choose_track_index takes its
 * index from next_random, which steps random_state; otherwise it goes by the index and
 * pending_previous. Results therefore depend on the calls made before, and the fixture resets both
 * variables. The title tests share no state and go through fitted, which also checks the zeros
 * after the text.
 */
#include "playback/advance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The generator and the step-back request are module-wide; every test starts
// from their values at load.
class Advance : public ::testing::Test {
protected:
    void SetUp() override {
        pending_previous = 0;
        random_state = 1;
    }
};

std::u16string fitted(const std::u16string& text) {
    std::uint16_t out[title_units];
    // A unit left unwritten shows as 0xABAB instead of passing for a zero by luck.
    std::memset(out, 0xAB, sizeof out);
    fit_title(reinterpret_cast<const std::uint16_t*>(text.data()), text.size(), out);
    for (std::size_t i = 0; i < title_units; ++i) {
        if (out[i] == 0) {
            // Zeros must fill the whole rest, not just end the text.
            for (std::size_t j = i; j < title_units; ++j)
                EXPECT_EQ(out[j], 0) << "unit " << j;
            return std::u16string(out, out + i);
        }
    }
    ADD_FAILURE() << "no zero unit";
    return {};
}

} // namespace

TEST_F(Advance, RandomSequenceFromTheLoadState) {
    // From state 1 the new state is 214013 + 2531011 = 2745024, and shifted right by 16 that gives
    // 41.
    const std::uint32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (std::uint32_t value : expected)
        EXPECT_EQ(next_random(), value);
}

TEST_F(Advance, RandomWrapsItsState) {
    random_state = 0xFFFFFFFF;
    // The product wraps to -214013, so the state becomes 2316998 and the value 35.
    EXPECT_EQ(next_random(), ((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 0x7FFF);
    EXPECT_EQ(random_state, 0xFFFFFFFFu * 214013u + 2531011u);
}

TEST_F(Advance, ChoosesTheNextIndexInOrderOrOneBack) {
    struct Case {
        std::uint32_t count, index;
        bool pending;
        std::uint32_t expected;
    } cases[] = {
        {5, 4, false, 0},
        {5, 0, false, 1},
        {5, 2, false, 3},
        {5, 0, true, 4},
        {5, 2, true, 1},
        {5, 4, true, 3},
        {1, 0, false, 0},
        {1, 0, true, 0},
        // Past the end: the caller deals with it, the rule just steps on.
        {5, 7, false, 8},
        {5, 0xFFFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " index " << c.index
                                        << (c.pending ? " pending" : ""));
        pending_previous = c.pending ? -1 : 0;
        EXPECT_EQ(choose_track_index(c.count, c.index, false), c.expected);
        // An in-order choice uses the request up, so it steps back only once.
        EXPECT_EQ(pending_previous, 0);
    }
}

TEST_F(Advance, ShuffleLeavesAStepBackPending) {
    pending_previous = -1;
    EXPECT_EQ(choose_track_index(5, 3, true), 1u); // 41 % 5
    EXPECT_EQ(pending_previous, -1);
    // The second draw gives 2; the index passed in plays no part.
    EXPECT_EQ(choose_track_index(5, 1, true), 18467u % 5);
    EXPECT_EQ(pending_previous, -1);

    // The request outlived two shuffled choices and takes effect here, from 2 to 1.
    EXPECT_EQ(choose_track_index(5, 2, false), 1u);
    EXPECT_EQ(pending_previous, 0);
    EXPECT_EQ(choose_track_index(5, 1, false), 2u);
}

TEST_F(Advance, ShuffleWithOneTrackStaysOnIt) {
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(choose_track_index(1, 0, true), 0u);
}

TEST(FitTitle, KeepsAtMost89UnitsAndAZero) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    } cases[] = {{0, 0}, {10, 10}, {89, 89}, {90, 89}, {200, 89}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::u16string text;
        for (std::size_t i = 0; i < c.length; ++i)
            text.push_back(static_cast<char16_t>(u'A' + i % 26));
        EXPECT_EQ(fitted(text), text.substr(0, c.kept));
    }
}

TEST(FitTitle, NeverSplitsASurrogatePair) {
    const std::u16string pair = u"\U0001F3B5";
    // The pair straddles the cut: both halves go.
    EXPECT_EQ(fitted(std::u16string(88, u'a') + pair + u"b"), std::u16string(88, u'a'));
    // The pair ends exactly at the cut: it stays.
    EXPECT_EQ(fitted(std::u16string(87, u'a') + pair + u"b"), std::u16string(87, u'a') + pair);
    // A text of 89 units ending in a high half loses nothing to the cut.
    const std::u16string lone = std::u16string(88, u'a') + u'\xD83C';
    EXPECT_EQ(fitted(lone), lone);
}

TEST(FitTitle, StopsAtAZeroUnitBeforeCount) {
    // The zero is appended as a unit, since a string made from one literal would end at it.
    const std::u16string text = std::u16string(u"abc") + u'\0' + u"def";
    EXPECT_EQ(fitted(text), u"abc");
}
