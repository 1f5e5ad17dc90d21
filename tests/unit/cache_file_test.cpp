/*
 * Writes small library caches in memory, reads them back, and checks the log lines that tell how a
 * cache was used. A cache is made by starting the writer with a folder, adding entries or copied
 * records, and finishing; the bytes are taken after the finish and before the writer is freed.
 * Reading opens the bytes against a folder, which gives a verdict on the whole, and then steps
 * through the records until there are no more or one is refused. The damage tests start from a
 * good cache and change one thing, so that each verdict has a single cause. The log tests need no
 * cache: they fill in a build summary and compare the text.
 */
#include "library/cache_file.h"
#include "library/cache_log_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::u16string folder = u"C:\\Games\\GTA3\\MP3\\";

// The bytes are a copy, so they outlive the writer that made them.
struct Written {
    Bytes bytes;
    bool finished;
};

// Lengths count UTF-16 units, while memcpy takes bytes, hence the factor 2 and the 8 bytes for the
// four units of the year. Title and artist must fit their fields, as nothing here checks it.
// Fields not set keep length 0.
Id3v2Fields fields_of(const std::u16string& title, const std::u16string& artist) {
    Id3v2Fields f{};
    std::memcpy(f.title.units, title.data(), 2 * title.size());
    f.title.length = title.size();
    std::memcpy(f.artist.units, artist.data(), 2 * artist.size());
    f.artist.length = artist.size();
    std::memcpy(f.year.units, u"1998", 8);
    f.year.length = 4;
    return f;
}

// A plain file with both tags and its gains, a shortcut with an ID3v1 tag
// only, and a file the audio library refused.
Written write_three(const std::u16string& for_folder = folder) {
    static std::uint8_t id3v1[tag_size];
    // Neighbouring bytes differ, so a tag read back from a shifted place would not match.
    for (std::size_t i = 0; i < tag_size; ++i)
        id3v1[i] = static_cast<std::uint8_t>('a' + i % 26);
    static const Id3v2Fields id3v2 = fields_of(u"Título", u"Кино");
    // Just two gains are set, one negative and one from another source; the rest stay not found,
    // which the reading test checks too.
    ReplayGains gains{};
    gains.id3v2.track = {true, -512};
    gains.lame.album = {true, 5100};
    CacheWriter w;
    cache_write_start(w, reinterpret_cast<const std::uint16_t*>(for_folder.data()),
                      for_folder.size(), "1.4.0");
    cache_write_entry(w, {{"Album\\01 Song.mp3", 17},
                          false,
                          false,
                          {1000, 2, 3, 4},
                          {},
                          183000,
                          true,
                          id3v1,
                          &id3v2,
                          &gains});
    // The second state, size 9000 and time 8, is that of the shortcut's target; the first is that
    // of the shortcut file. Null for the ID3v2 fields and the gains means they are absent.
    cache_write_entry(w, {{"Link.mp3.lnk", 12},
                          true,
                          false,
                          {300, 5, 6, 7},
                          {9000, 8},
                          4000,
                          true,
                          id3v1,
                          nullptr,
                          nullptr});
    cache_write_entry(
        w, {{"cover.jpg", 9}, false, true, {50, 1, 1, 1}, {}, 0, false, nullptr, nullptr, nullptr});
    const bool finished = cache_write_finish(w);
    // Has to come after the finish, which completes the bytes, and before the free, which ends the
    // writer's hold on them.
    Written out{Bytes(w.bytes, w.bytes + w.size), finished};
    cache_writer_free(w);
    return out;
}

// The tests keep the bytes alive for as long as they use the reader or its records.
CacheVerdict open(const Bytes& bytes, CacheReader& reader, const std::u16string& f = folder) {
    return open_cache(bytes.data(), bytes.size(), reinterpret_cast<const std::uint16_t*>(f.data()),
                      f.size(), reader);
}

// The loop ends the same way at the last record and at a bad one, so a caller that cares looks at
// reader.failed afterwards.
std::vector<CacheRecord> records_of(CacheReader& reader) {
    std::vector<CacheRecord> records;
    CacheRecord record;
    while (next_cache_record(reader, record))
        records.push_back(record);
    return records;
}

std::u16string text(const CachedText& t) {
    // Here units is a count, unlike the pointer of that name in a record's path. The string is
    // sized first, because cached_text_units writes straight into it.
    std::u16string s(t.units, u'\0');
    cached_text_units(t, reinterpret_cast<std::uint16_t*>(s.data()));
    return s;
}

} // namespace

TEST(CacheFile, RecordsComeBackAsWritten) {
    const Written written = write_three();
    ASSERT_TRUE(written.finished);
    CacheReader reader;
    ASSERT_EQ(open(written.bytes, reader), CacheVerdict::usable);
    const std::vector<CacheRecord> records = records_of(reader);
    EXPECT_FALSE(reader.failed);
    ASSERT_EQ(records.size(), 3u);

    const CacheRecord& plain = records[0];
    // Built from pointer and length, without relying on a zero after the path.
    EXPECT_EQ(std::string(plain.path.units, plain.path.length), "Album\\01 Song.mp3");
    EXPECT_FALSE(plain.shortcut);
    EXPECT_FALSE(plain.refused);
    EXPECT_TRUE(same_state(plain.state, {1000, 2, 3, 4}));
    EXPECT_EQ(plain.length_ms, 183000u);
    ASSERT_TRUE(plain.has_id3v1);
    EXPECT_EQ(plain.id3v1[0], 'a');
    // The last byte as well as the first, so a tag cut short would show.
    EXPECT_EQ(plain.id3v1[tag_size - 1], 'a' + (tag_size - 1) % 26);
    ASSERT_TRUE(plain.has_id3v2);
    EXPECT_EQ(text(plain.id3v2[0]), u"Título");
    EXPECT_EQ(text(plain.id3v2[1]), u"Кино");
    // fields_of never set this one: an empty text comes back as empty and does not shift the year
    // after it.
    EXPECT_EQ(text(plain.id3v2[2]), u"");
    EXPECT_EQ(text(plain.id3v2[3]), u"1998");
    ASSERT_TRUE(plain.gains_read);
    EXPECT_TRUE(plain.gains.id3v2.track.found);
    EXPECT_EQ(plain.gains.id3v2.track.hundredths, -512);
    // A gain that was not set must come back as not found, not as a gain of 0.
    EXPECT_FALSE(plain.gains.id3v2.album.found);
    EXPECT_FALSE(plain.gains.ape.track.found);
    EXPECT_EQ(plain.gains.lame.album.hundredths, 5100);

    const CacheRecord& link = records[1];
    EXPECT_TRUE(link.shortcut);
    EXPECT_EQ(link.target.size, 9000u);
    EXPECT_EQ(link.target.write_time, 8u);
    EXPECT_TRUE(link.has_id3v1);
    // The null pointers given to the writer come back as these flags.
    EXPECT_FALSE(link.has_id3v2);
    EXPECT_FALSE(link.gains_read);

    const CacheRecord& refused = records[2];
    EXPECT_TRUE(refused.refused);
    EXPECT_FALSE(refused.has_id3v1);
    EXPECT_TRUE(same_state(refused.state, {50, 1, 1, 1}));
}

// A record copied as it is into a new cache reads back the same.
TEST(CacheFile, ACopiedRecordKeepsItsBytes) {
    const Written first = write_three();
    CacheReader reader;
    ASSERT_EQ(open(first.bytes, reader), CacheVerdict::usable);
    // Read to the end before the writer starts, so the copying loop works from the records alone.
    const std::vector<CacheRecord> records = records_of(reader);
    CacheWriter w;
    cache_write_start(w, reinterpret_cast<const std::uint16_t*>(folder.data()), folder.size(),
                      "1.4.0");
    for (const CacheRecord& record : records)
        cache_write_record(w, record);
    ASSERT_TRUE(cache_write_finish(w));
    // Compares the whole cache, header and checksum included, so the copy needs the same folder,
    // version text and record order as write_three.
    EXPECT_EQ(Bytes(w.bytes, w.bytes + w.size), first.bytes);
    cache_writer_free(w);
}

TEST(CacheFile, ACacheThatCannotBeTrustedIsRefusedWhole) {
    const Bytes good = write_three().bytes;
    struct Case {
        const char* what;
        Bytes bytes;
        std::u16string folder;
        CacheVerdict verdict;
    };
    // The rows that hold good unchanged are damaged below by their index. The others differ by a
    // shorter copy or by the folder they are opened for.
    std::vector<Case> cases = {
        {"empty", {}, folder, CacheVerdict::not_a_cache},
        {"another magic", good, folder, CacheVerdict::not_a_cache},
        {"an older format", good, folder, CacheVerdict::other_format},
        {"truncated", Bytes(good.begin(), good.end() - 20), folder, CacheVerdict::bad_checksum},
        {"cut to its header", Bytes(good.begin(), good.begin() + 12), folder,
         CacheVerdict::bad_checksum},
        {"a flipped byte", good, folder, CacheVerdict::bad_checksum},
        {"a byte added", good, folder, CacheVerdict::bad_checksum},
        {"another folder", good, u"D:\\Music\\", CacheVerdict::other_folder},
        {"a folder that only starts alike", good, u"C:\\Games\\GTA3\\MP3\\Old\\",
         CacheVerdict::other_folder},
        {"the folder in other letter case", good, u"c:\\games\\gta3\\mp3\\", CacheVerdict::usable},
    };
    // These four lines count on the order of the rows above: a row put in before them moves the
    // indexes.
    cases[1].bytes[0] = 'X';
    cases[2].bytes[8] = 0; // version 0
    // Flipping one bit changes the byte whatever its value was.
    cases[5].bytes[good.size() / 2] ^= 0x40;
    cases[6].bytes.insert(cases[6].bytes.begin() + 40, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CacheReader reader;
        // The first two damaged rows must be told by magic and format, not as a bad checksum: the
        // log gives each its own reason. The folder has to match as a whole but may differ in
        // letter case.
        EXPECT_EQ(open(c.bytes, reader, c.folder), c.verdict);
        // After a refusal nothing is left to read, so a caller that ignores the verdict gets no
        // records.
        if (c.verdict != CacheVerdict::usable)
            EXPECT_EQ(reader.left, 0u);
    }
}

// Records that the checksum does not catch (written so by a fault, or made
// to match) are still checked one by one: reading stops at the first that
// does not hold together.
TEST(CacheFile, ARecordOutsideTheLimitsEndsTheReading) {
    struct Case {
        const char* what;
        // The path with a zero needs its explicit length of 7, as a C string would end after the
        // "a".
        CacheEntry entry;
    };
    static std::uint8_t id3v1[tag_size] = {};
    static ReplayGains past_the_limit{};
    // One past the limit, the smallest value that must be refused.
    past_the_limit.ape.album = {true, gain_limit + 1};
    const Case cases[] = {
        {"a path with a zero",
         {{"a\0b.mp3", 7}, false, false, {}, {}, 1000, false, nullptr, nullptr, nullptr}},
        {"a gain past the limit",
         {{"b.mp3", 5}, false, false, {}, {}, 1000, false, nullptr, nullptr, &past_the_limit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CacheWriter w;
        cache_write_start(w, reinterpret_cast<const std::uint16_t*>(folder.data()), folder.size(),
                          "1.4.0");
        // A good record goes first, so the test can tell reading that stops at the second from a
        // cache refused at the start.
        cache_write_entry(
            w, {{"good.mp3", 8}, false, false, {}, {}, 1000, true, id3v1, nullptr, nullptr});
        cache_write_entry(w, c.entry);
        // The writer takes both bad entries and the checksum matches them, so the open below still
        // says usable. Only the check of each record is left to catch them.
        ASSERT_TRUE(cache_write_finish(w));
        CacheReader reader;
        ASSERT_EQ(open_cache(w.bytes, w.size, reinterpret_cast<const std::uint16_t*>(folder.data()),
                             folder.size(), reader),
                  CacheVerdict::usable);
        EXPECT_EQ(records_of(reader).size(), 1u);
        // This tells the early stop from an ordinary end after one record.
        EXPECT_TRUE(reader.failed);
        cache_writer_free(w);
    }
}

TEST(CacheFile, TheWriterRefusesAPathItCouldNotReadBack) {
    // Both ends of the allowed length: empty, and one more than cache_path_most.
    for (const std::string& path : {std::string(), std::string(cache_path_most + 1, 'x')}) {
        CacheWriter w;
        cache_write_start(w, reinterpret_cast<const std::uint16_t*>(folder.data()), folder.size(),
                          "1.4.0");
        cache_write_entry(
            w,
            {{path.data(), path.size()}, false, true, {}, {}, 0, false, nullptr, nullptr, nullptr});
        // The refusal is read at the finish, so a caller has to look at that result before using
        // the bytes.
        EXPECT_FALSE(cache_write_finish(w)) << path.size();
        cache_writer_free(w);
    }
}

TEST(CacheLogText, CountsAndSize) {
    struct Case {
        // The two numbers are all tracks and those taken from the cache; the line shows the
        // difference as read, 10,000 - 9,980 = 20. The last flag turns the ending into "being
        // written" even though the written flag before it is false. Sizes count in thousands, so
        // 1,500,000 bytes show as 1.5 MB and 999 as 1 KB.
        CacheBuildLog build;
        const char* line;
    };
    const Case cases[] = {
        {{CacheStart::from_file, CacheVerdict::usable, 10000, 9980, true, true, 1500000, false},
         "Library cache: 9,980 of 10,000 tracks from the cache, 20 read; written, 1.5 MB"},
        {{CacheStart::from_file, CacheVerdict::usable, 1, 1, false, false, 0, false},
         "Library cache: 1 of 1 track from the cache, 0 read; unchanged"},
        {{CacheStart::no_file, CacheVerdict::usable, 1234567, 0, true, true, 999, false},
         "Library cache: 0 of 1,234,567 tracks from the cache, 1,234,567 read; written, 1 KB"},
        {{CacheStart::kept, CacheVerdict::usable, 3, 2, true, false, 0, false},
         "Library cache: 2 of 3 tracks from the cache, 1 read; not written: the file cannot be "
         "written"},
        // A rescan's cache goes to the file writer's thread: not written yet.
        {{CacheStart::kept, CacheVerdict::usable, 10000, 9980, true, false, 1500000, true},
         "Library cache: 9,980 of 10,000 tracks from the cache, 20 read; being written, 1.5 MB"},
        {{CacheStart::kept, CacheVerdict::usable, 3, 2, true, false, 999, true},
         "Library cache: 2 of 3 tracks from the cache, 1 read; being written, 1 KB"},
    };
    for (const Case& c : cases) {
        char line[200];
        cache_counts_line(line, sizeof line, c.build);
        EXPECT_STREQ(line, c.line);
    }
}

TEST(CacheLogText, WhyTheCacheWasNotUsedAsItStood) {
    struct Case {
        // The start picks the kind of line and the verdict matters for a refused cache, where it
        // gives the reason. A cache that was used, from the file or kept, has an empty line.
        CacheStart start;
        CacheVerdict verdict;
        const char* line;
    };
    const Case cases[] = {
        {CacheStart::from_file, CacheVerdict::usable, ""},
        {CacheStart::kept, CacheVerdict::usable, ""},
        {CacheStart::no_file, CacheVerdict::usable,
         "Library cache: no tunebridge.cache yet: this list build reads every track"},
        {CacheStart::refused, CacheVerdict::other_format,
         "Library cache: tunebridge.cache is of another format: it is written anew"},
        {CacheStart::refused, CacheVerdict::bad_checksum,
         "Library cache: tunebridge.cache is cut short or damaged: it is written anew"},
        {CacheStart::refused, CacheVerdict::other_folder,
         "Library cache: tunebridge.cache is of another MP3 folder: it is written anew"},
        {CacheStart::refused, CacheVerdict::not_a_cache,
         "Library cache: tunebridge.cache is no library cache: it is written anew"},
    };
    for (const Case& c : cases) {
        char line[200];
        // Counts and flags stay zero, so the expected text follows from start and verdict alone.
        CacheBuildLog build{};
        build.start = c.start;
        build.verdict = c.verdict;
        cache_start_line(line, sizeof line, build);
        EXPECT_STREQ(line, c.line);
    }
}
