/*
 * Checks how a list of track paths is divided into albums by folder, how playback steps between
 * those albums, and how albums are drawn at random and remembered. The list tests share one small
 * tree of paths and go through a wrapper that builds the list from a path callback and frees it at
 * the end of the scope. The random-order tests work on bare album numbers, without paths: they
 * reset the rounds with a count, then draw or note albums and free the rounds. The album just
 * drawn or stepped back to is passed in as the playing one on the next call, so the order of calls
 * is part of what is checked.
 */
#include "playback/albums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Paths = std::vector<std::string>;
using Tracks = std::vector<std::uint32_t>;

// The source over paths; a list shorter than the count asked for ends early.
bool path_of(void* context, std::uint32_t index, const char*& path, std::size_t& length) {
    const Paths& paths = *static_cast<const Paths*>(context);
    if (index >= paths.size())
        return false;
    path = paths[index].data();
    length = paths[index].size();
    return true;
}

// Owns both the list and the paths it is built from. A count of 0 stands for the number of paths;
// a larger one makes path_of return false before the count is reached.
struct Albums {
    AlbumList list{};
    Albums(Paths paths, bool one_album = false, std::size_t count = 0) : paths_(std::move(paths)) {
        // Reads paths_, not the parameter, which has been moved from by now.
        build_album_list(list, static_cast<std::uint32_t>(count != 0 ? count : paths_.size()),
                         one_album, path_of, &paths_);
    }
    ~Albums() { free_album_list(list); }
    Tracks first_tracks() const {
        return Tracks(list.first_tracks, list.first_tracks + list.album_count);
    }

private:
    Paths paths_;
};

// Files of the MP3 folder itself, then three albums, one below another's
// artist folder.
const Paths tree = {"loose.mp3",        "top.mp3",          "Artist\\A\\1.mp3", "Artist\\A\\2.mp3",
                    "Artist\\A\\3.mp3", "Artist\\B\\1.mp3", "Band\\1.mp3",      "Band\\2.mp3"};

} // namespace

// An album is named by the index of its first track. In the tree, tracks 0 and 1 lie in the top
// folder, 2 to 4 in Artist\A, 5 in Artist\B and 6 and 7 in Band, which gives 0, 2, 5, 6.
TEST(Albums, AnAlbumIsTheFolderATrackIsIn) {
    const struct {
        const char* name;
        Paths paths;
        bool one_album;
        std::size_t count; // 0: every path
        Tracks first_tracks;
        // Tracks really delivered, not asked for: the list that ends early asks for 5 and has 2.
        std::uint32_t track_count;
    } cases[] = {
        {"a tree", tree, false, 0, {0, 2, 5, 6}, 8},
        {"the whole list as one", tree, true, 0, {0}, 8},
        {"only loose files", {"a.mp3", "b.mp3"}, false, 0, {0}, 2},
        {"a folder's name is not its parent's",
         {"A\\1.mp3", "A\\B\\1.mp3", "AB\\1.mp3"},
         false,
         0,
         {0, 1, 2},
         3},
        {"a slash as a backslash", {"A/1.mp3", "A/2.mp3", "B/1.mp3"}, false, 0, {0, 2}, 3},
        {"a list that ends early", {"A\\1.mp3", "B\\1.mp3"}, false, 5, {0, 1}, 2},
        {"no tracks", {}, false, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Albums albums(c.paths, c.one_album, c.count);
        EXPECT_EQ(albums.first_tracks(), c.first_tracks);
        EXPECT_EQ(albums.list.track_count, c.track_count);
    }
    // More albums than the first room holds.
    Paths many;
    // One song to a folder, so album i starts at track i and the last entry shows whether the
    // earlier ones survived the growth.
    for (int i = 0; i < 200; ++i)
        many.push_back("Album " + std::to_string(i) + "\\song.mp3");
    const Albums albums(many);
    EXPECT_EQ(albums.list.album_count, 200u);
    EXPECT_EQ(albums.list.first_tracks[199], 199u);
}

TEST(Albums, NextAndPreviousInListOrderWrapAtBothEnds) {
    const Albums albums(tree);
    const Tracks album_by_track = {0, 0, 1, 1, 1, 2, 3, 3};
    for (std::uint32_t track = 0; track < album_by_track.size(); ++track)
        EXPECT_EQ(album_of_track(albums.list, track), album_by_track[track]) << track;
    // Indexed by album: after album 3 comes 0, and before album 0 comes 3.
    const Tracks after = {1, 2, 3, 0};
    const Tracks before = {3, 0, 1, 2};
    for (std::uint32_t album = 0; album < 4; ++album) {
        EXPECT_EQ(album_after(albums.list, album), after[album]);
        EXPECT_EQ(album_before(albums.list, album), before[album]);
    }
    const Albums one(tree, true);
    EXPECT_EQ(album_after(one.list, 0), 0u);
    EXPECT_EQ(album_before(one.list, 0), 0u);
}

// The limit itself does not restart: 3000 ms goes to the previous album, 3001 ms restarts this
// one. Tracks 0 and 2 are already the first of their albums, so no time played makes them restart,
// while track 1 is the second loose file and does.
TEST(Albums, PreviousGoesToTheAlbumsOwnFirstTrackAfterThreeSeconds) {
    const Albums albums(tree);
    const struct {
        std::uint32_t track;
        std::int32_t played_ms;
        bool restarts;
    } cases[] = {
        {3, 3001, true},   {3, 3000, false}, {4, 60000, true}, {2, 60000, false},
        {0, 60000, false}, {1, 3001, true},  {3, -5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(restarts_album(albums.list, c.track, c.played_ms), c.restarts)
            << c.track << " at " << c.played_ms << " ms";
}

TEST(AlbumRounds, EveryAlbumOnceARoundAndNeverTheOneJustPlayed) {
    for (std::uint32_t count : {2u, 3u, 7u}) {
        SCOPED_TRACE(count);
        AlbumRounds rounds{};
        rounds.generator = count;
        reset_album_rounds(rounds, count);
        std::uint32_t playing = 0;
        // The playing album counts as started: the first round has the rest.
        std::set<std::uint32_t> round = {playing};
        // Enough draws for several rounds at each count: with 7 albums, 6 draws end the first
        // round and 42 more make six full ones.
        for (int draw = 0; draw < 50; ++draw) {
            const std::uint32_t next = draw_next_album(rounds, playing);
            ASSERT_LT(next, count);
            ASSERT_NE(next, playing);
            // The full set is emptied only when the next draw is in hand, so that draw opens the
            // new round. It still may not be the playing album, which the check above holds across
            // the boundary.
            if (round.size() == count)
                round.clear();
            EXPECT_TRUE(round.insert(next).second) << "album " << next << " twice in a round";
            playing = next;
        }
        free_album_rounds(rounds);
    }
    // With a single album there is no other to draw, so the playing one comes again.
    AlbumRounds one{};
    reset_album_rounds(one, 1);
    EXPECT_EQ(draw_next_album(one, 0), 0u);
    free_album_rounds(one);
}

TEST(AlbumRounds, TheHistoryStepsBackToTheAlbumsPlayedBefore) {
    AlbumRounds rounds{};
    reset_album_rounds(rounds, 10);
    for (std::uint32_t album : {4u, 4u, 7u, 2u})
        note_album_played(rounds, album);
    // From 2 back to 7; the noted order is 4, 7, 2.
    EXPECT_EQ(album_played_before(rounds, 2), 7u);
    // The album stepped back to starts: the history has it as playing.
    note_album_played(rounds, 7);
    EXPECT_EQ(album_played_before(rounds, 7), 4u);
    EXPECT_EQ(album_played_before(rounds, 4), 4u) << "the oldest plays again";
    // A new album after steps back drops those ahead of it.
    note_album_played(rounds, 9);
    // Album 9 was noted while the history stood at 4, so 7 and 2 are gone and the step back from 9
    // finds 4.
    EXPECT_EQ(album_played_before(rounds, 9), 4u);
    // The playing album the history does not know yet is noted first.
    EXPECT_EQ(album_played_before(rounds, 5), 4u);

    // A list of its own: the history starts afresh, and holds the last 64.
    reset_album_rounds(rounds, 100);
    for (std::uint32_t album = 0; album < 100; ++album)
        note_album_played(rounds, album);
    std::uint32_t playing = 99;
    // Of albums 0 to 99 the last 64 are 36 to 99, so 63 steps lead from 99 to 36, and one more
    // stays there.
    for (int back = 0; back < 63; ++back)
        playing = album_played_before(rounds, playing);
    EXPECT_EQ(playing, 36u);
    EXPECT_EQ(album_played_before(rounds, playing), 36u);
    free_album_rounds(rounds);
}
