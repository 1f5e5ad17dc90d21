// The ReplayGain readers against mutagen. Over files that lame encoded (its
// LAME header) and that mutagen gave TXXX frames and APEv2 items, the readers
// must find what mutagen reads back, source by source, and each mode must
// take the first source's gain in each field.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/replay_gain.h"
#include "catalogue/tag.h"

namespace {

using Found = std::optional<int>;

struct Entry {
    std::string path;
    Found columns[8]; // each source's track and album gains, then each mode's choice
};

std::vector<Entry> corpus() {
    std::ifstream gains(ORACLE_CORPUS "/gains.tsv");
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(gains, line)) {
        std::istringstream fields(line);
        Entry e;
        std::getline(fields, e.path, '\t');
        e.path = ORACLE_CORPUS "/" + e.path;
        std::string column;
        for (Found& f : e.columns) {
            std::getline(fields, column, '\t');
            f = column == "-" ? std::nullopt : Found(std::stoi(column));
        }
        entries.push_back(e);
    }
    return entries;
}

Found found(const Gain& g) {
    return g.found ? Found(g.hundredths) : std::nullopt;
}

} // namespace

TEST(ReplayGainOracle, FindsWhatMutagenReads) {
    const std::vector<Entry> entries = corpus();
    ASSERT_FALSE(entries.empty()) << "no gains.tsv in " ORACLE_CORPUS;
    bool lame_gains = false;
    bool all_three = false;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.path);
        // As the module reads a track: one open through the C runtime.
        ReplayGains gains;
        ASSERT_TRUE(read_track_gains(e.path.c_str(), gains));
        const Found read[] = {
            found(gains.id3v2.track),
            found(gains.id3v2.album),
            found(gains.ape.track),
            found(gains.ape.album),
            found(gains.lame.track),
            found(gains.lame.album),
            found(choose_gain(gains, ReplayGainMode::track)),
            found(choose_gain(gains, ReplayGainMode::album)),
        };
        for (std::size_t i = 0; i < std::size(read); ++i)
            EXPECT_EQ(read[i], e.columns[i]) << "column " << i;
        lame_gains = lame_gains || e.columns[4].has_value();
        all_three = all_three || (e.columns[1] && e.columns[2] && e.columns[4]);
    }
    // The corpus holds what it is meant to: lame wrote its gains, and one
    // file has every source.
    EXPECT_TRUE(lame_gains);
    EXPECT_TRUE(all_three);

    ReplayGains gains;
    EXPECT_FALSE(read_track_gains(ORACLE_CORPUS "/no such file.mp3", gains));
    EXPECT_FALSE(choose_gain(gains, ReplayGainMode::track).found);
}
