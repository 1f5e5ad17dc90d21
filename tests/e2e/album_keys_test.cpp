// The album keys in the game: over a tree of three albums and files of the
// MP3 folder itself, the first track of the next album or of the one before,
// in list order and with shuffle, and the 3 s rule of the previous key.
#include "tests/e2e/playback.h"

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using e2e::countdown;
using e2e::current_index;
using e2e::shown_title;
using Tracks = std::vector<std::uint32_t>;

// In list order: each folder's files, then its folders. The files of the
// MP3 folder itself are an album of their own.
const std::vector<std::string> tree = {
    "loose 1.mp3", "loose 2.mp3", "Alpha\\1.mp3", "Alpha\\2.mp3", "Alpha\\3.mp3",
    "Beta\\1.mp3", "Beta\\2.mp3", "Gamma\\1.mp3", "Gamma\\2.mp3",
};
// Each album's first track.
constexpr std::uint32_t loose = 0, alpha = 2, beta = 5, gamma = 7;
const Tracks album_firsts = {loose, alpha, beta, gamma};

std::uint32_t album_first_of(std::uint32_t track) {
    std::uint32_t first = 0;
    for (std::uint32_t album_first : album_firsts)
        if (album_first <= track)
            first = album_first;
    return first;
}

const char album_keys[] =
    "subfolders 1\r\nkey_next_album Ctrl+F5\r\nkey_previous_album Ctrl+F4\r\n";

class AlbumKeys : public e2e::Playback {
protected:
    // The tree, each track tagged with its path as its title; the player
    // tuned in at track 0, the banner over.
    void start(const std::string& settings) {
        for (const std::string& path : tree)
            dir_.write_file("MP3\\" + path, e2e::mp3_file(e2e::tag_block(path, "Band")));
        load(settings);
        build_list();
        ASSERT_EQ(standin::host_list_names(), tree);
        host::at<std::uint8_t>(host::player_active) = 1;
        for (int i = 0; i < 62; ++i)
            frame();
    }
    // A press of Ctrl and key, the skip it makes, and the track the game's
    // advance then starts; its frame follows it.
    std::uint32_t press(WORD key) {
        const std::size_t before = skips();
        standin::send_key(VK_CONTROL, true);
        standin::press_key(key);
        frame();
        standin::send_key(VK_CONTROL, false);
        EXPECT_EQ(skips(), before + 1) << "one skip a press";
        advance();
        frame();
        return current_index();
    }
    std::uint32_t next_album() { return press(VK_F5); }
    std::uint32_t previous_album() { return press(VK_F4); }
};

TEST_F(AlbumKeys, NextAndPreviousInListOrderWrapAtBothEnds) {
    start(album_keys + std::string("now_playing \"np.txt\"\r\n"));
    current_index() = 3;
    frame();
    EXPECT_EQ(next_album(), beta);
    EXPECT_EQ(shown_title(), L"Band - Beta\\1.mp3");
    EXPECT_EQ(countdown(), 60) << "a showing of its own";
    EXPECT_EQ(e2e::file_once(dir_.path() + "\\np.txt", "Band - Beta\\1.mp3\r\n"),
              "Band - Beta\\1.mp3\r\n");
    EXPECT_EQ(next_album(), gamma);
    EXPECT_EQ(next_album(), loose) << "after the last, the first";
    EXPECT_EQ(next_album(), alpha);

    EXPECT_EQ(previous_album(), loose);
    EXPECT_EQ(previous_album(), gamma) << "before the first, the last";
    EXPECT_EQ(previous_album(), beta);

    // The order goes on from the album's first track, and F5 alone is still
    // the next track.
    advance();
    EXPECT_EQ(current_index(), beta + 1);
    standin::press_key(VK_F5);
    frame();
    advance();
    EXPECT_EQ(current_index(), gamma);
}

// Of a track key and an album key pressed before the track ends, the later
// one counts, and nothing of the other is left over for the next track end.
TEST_F(AlbumKeys, TheLastKeyPressedBeforeTheTrackEndsCounts) {
    start(album_keys);
    current_index() = 3;
    frame();
    standin::press_key(VK_F4);
    frame();
    EXPECT_EQ(next_album(), beta);
    advance();
    EXPECT_EQ(current_index(), beta + 1) << "the step back went with the jump";

    standin::send_key(VK_CONTROL, true);
    standin::press_key(VK_F5);
    frame();
    standin::send_key(VK_CONTROL, false);
    standin::press_key(VK_F4);
    frame();
    advance();
    EXPECT_EQ(current_index(), beta) << "one step back from where it played";
}

// A track that is not its album's first and has played more than 3 s: the
// first press goes to its own album's first track, the next one to the album
// before.
TEST_F(AlbumKeys, PreviousAfterThreeSecondsRestartsTheAlbumFirst) {
    start(album_keys);
    const struct {
        std::uint32_t playing;
        std::int32_t played_ms;
        std::uint32_t goes_to;
    } cases[] = {
        {4, 3001, alpha},  {4, 3000, loose}, {alpha, 60000, loose},
        {6, 200000, beta}, {1, 3500, loose}, {8, 10, beta},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.playing) + " at " + std::to_string(c.played_ms) + " ms");
        current_index() = c.playing;
        frame();
        standin::set_stream_played(c.played_ms);
        EXPECT_EQ(previous_album(), c.goes_to);
    }
    current_index() = 4;
    frame();
    standin::set_stream_played(45000);
    EXPECT_EQ(previous_album(), alpha);
    EXPECT_EQ(previous_album(), loose) << "the album's first track has just started";
}

// With shuffle the next album is drawn: every album once a round (the one
// playing at the first press counts as started), a new round never starting
// with the album just played; the shuffle goes on from the album's first
// track, and the previous-album key walks back through the albums played.
struct ShuffleCase {
    const char* name;
    const char* settings;
};
void PrintTo(const ShuffleCase& c, std::ostream* os) {
    *os << c.name;
}
class AlbumShuffle : public AlbumKeys, public testing::WithParamInterface<ShuffleCase> {};

TEST_P(AlbumShuffle, EveryAlbumOnceARoundAndBackThroughTheAlbumsPlayed) {
    start(album_keys + std::string("shuffle 1\r\n") + GetParam().settings);
    current_index() = 3;
    frame();
    std::uint32_t playing = alpha;
    std::set<std::uint32_t> round = {alpha};
    Tracks played = {alpha};
    // Ten rounds: in list order every one of them would be a round too.
    bool in_list_order = true;
    for (int press = 0; press < 39; ++press) {
        const std::uint32_t next = next_album();
        const auto at = std::find(album_firsts.begin(), album_firsts.end(), playing);
        in_list_order = in_list_order && next == (at + 1 == album_firsts.end() ? loose : at[1]);
        ASSERT_TRUE(std::count(album_firsts.begin(), album_firsts.end(), next) == 1)
            << next << " is no album's first track";
        ASSERT_NE(next, playing);
        if (round.size() == album_firsts.size())
            round.clear();
        EXPECT_TRUE(round.insert(next).second) << "album at " << next << " twice in a round";
        played.push_back(next);
        playing = next;
    }
    EXPECT_FALSE(in_list_order);
    for (int back = 1; back <= 3; ++back)
        EXPECT_EQ(previous_album(), played[played.size() - 1 - back]) << back << " back";

    // The shuffle goes on from the album's first track.
    const std::uint32_t first = current_index();
    advance();
    frame();
    const std::uint32_t shuffled = current_index();
    EXPECT_LT(shuffled, tree.size());
    // The album the shuffled track is in is the one played before now.
    if (album_first_of(shuffled) != first) {
        EXPECT_EQ(previous_album(), first);
    }
}

const ShuffleCase shuffle_cases[] = {
    {"Rounds", "shuffle_order 1\r\n"},
    {"PlainRandom", ""},
};
INSTANTIATE_TEST_SUITE_P(Shuffle, AlbumShuffle, testing::ValuesIn(shuffle_cases),
                         [](const testing::TestParamInfo<ShuffleCase>& info) {
                             return info.param.name;
                         });

TEST_F(AlbumKeys, WithShuffleRoundsTheTrackKeyStepsBackToTheAlbumsFirstTrack) {
    start(album_keys + std::string("shuffle 1\r\nshuffle_order 1\r\n"));
    const std::uint32_t first = next_album();
    advance();
    frame();
    standin::press_key(VK_F4);
    frame();
    advance();
    EXPECT_EQ(current_index(), first) << "the jump is in the shuffle's history";
}

// With subfolders off the game lists the MP3 folder's own files: one album.
TEST_F(AlbumKeys, WithoutSubfoldersTheListIsOneAlbum) {
    for (int i = 0; i < 4; ++i)
        dir_.write_file("MP3\\" + std::to_string(i) + ".mp3", e2e::mp3_file());
    load("subfolders 0\r\nkey_next_album Ctrl+F5\r\nkey_previous_album Ctrl+F4\r\n");
    build_list();
    host::at<std::uint8_t>(host::player_active) = 1;
    frame();
    current_index() = 2;
    frame();
    EXPECT_EQ(next_album(), 0u);
    current_index() = 3;
    frame();
    standin::set_stream_played(5000);
    EXPECT_EQ(previous_album(), 0u);
    EXPECT_EQ(previous_album(), 0u);
}

} // namespace
