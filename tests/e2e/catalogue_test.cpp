// The tag catalogue the module builds at the host's list build, seen through
// the titles the host shows as the tracks advance.
#include "tests/e2e/playback.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using e2e::current_index;
using e2e::mp3_file;
using e2e::shown_title;
using e2e::tag_block;
using e2e::track_count;

using Catalogue = e2e::Playback;

struct TrackFile {
    std::string name;
    std::string bytes;
    std::optional<std::wstring> title; // what the host shows for it; none: the host refuses it
};

std::string cut(const std::string& bytes, std::size_t size) {
    return bytes.substr(0, size);
}

// Thirty bytes that fill a field with no zero byte.
const std::string full_title = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
const std::string full_artist = "abcdefghijklmnopqrstuvwxyz4567";
const std::string padded_artist = "Band" + std::string(26, ' ');
const std::string padded_title = "Song" + std::string(26, ' ');

const char held_name[] = "16 held open elsewhere.mp3";

// The module's fopen, through its import: another program takes the held
// file for itself, sharing it with no one, just before the module opens it.
// The host's scan has opened it by then.
using Fopen = std::FILE*(__cdecl*)(const char*, const char*);
Fopen real_fopen = nullptr;
std::FILE* __cdecl fopen_while_held(const char* path, const char* mode) {
    const std::string name = path;
    if (name.size() < sizeof held_name - 1 ||
        name.compare(name.size() - (sizeof held_name - 1), std::string::npos, held_name) != 0)
        return real_fopen(path, mode);
    HANDLE held =
        CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::FILE* file = real_fopen(path, mode);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    return file;
}

TEST_F(Catalogue, TitlesOfEveryKindOfFileThroughTheWrap) {
    const std::vector<TrackFile> files = {
        {"01 tagged.mp3", mp3_file(tag_block("Song", "Band", "Album")), L"Band - Song"},
        {"02 untagged.mp3", mp3_file(), L"02 untagged.mp3"},
        {"03 lower-case magic.mp3", mp3_file(tag_block("Quiet", "Whisper", "", "tag")),
         L"Whisper - Quiet"},
        {"04 mixed-case magic.mp3", mp3_file(tag_block("Loud", "Shout", "", "tAg")),
         L"Shout - Loud"},
        {"05 other magic.mp3", mp3_file(tag_block("Song", "Band", "", "TAF")),
         L"05 other magic.mp3"},
        // Both short files hold a whole tag's magic and fields behind the
        // frame sync that makes the host take them.
        {"06 100 bytes.mp3", cut("\xFF\xFB" + tag_block("Short", "Band"), 100),
         L"06 100 bytes.mp3"},
        {"07 127 bytes.mp3", cut("\xFF\xFB" + tag_block("Short", "Band"), 127),
         L"07 127 bytes.mp3"},
        // Files the game's audio library refuses never reach the list, and
        // the catalogue stays parallel to it past them.
        {"08 empty.mp3", "", std::nullopt},
        {"09 just the tag.mp3", tag_block("Only Tag", "Solo"), std::nullopt},
        {"10 tag one byte early.mp3", mp3_file(tag_block("Early", "Band")) + '\0',
         L"10 tag one byte early.mp3"},
        {"11 full fields.mp3", mp3_file(tag_block(full_title, full_artist, "THE ALBUM")),
         e2e::widen(full_artist + " - " + full_title)},
        {"12 space padding.mp3", mp3_file(tag_block(padded_title, padded_artist)),
         e2e::widen(padded_artist + " - " + padded_title)},
        {"13 control bytes.mp3",
         mp3_file(tag_block("End\x1A"
                            "Of File",
                            "Line\r\nBreak")),
         L"Line\r\nBreak - End\x1A"
         L"Of File"},
        {"14 no artist.mp3", mp3_file(tag_block("Lonely", "")), L" - Lonely"},
        {"15 bytes behind the zero.mp3",
         mp3_file(tag_block(std::string("Song\0Junk", 9), std::string("Band\0Junk", 9))),
         L"Band - Song"},
        {held_name, mp3_file(tag_block("Hidden", "Band")), e2e::widen(held_name)},
        {"17 after the unreadable one.mp3", mp3_file(tag_block("Here", "Still")), L"Still - Here"},
    };
    for (const TrackFile& file : files)
        dir_.write_file("MP3\\" + file.name, file.bytes);
    // The text as converted, controls and all: the Unicode title buffer.
    load("unicode_titles 1\r\n");
    HMODULE module = GetModuleHandleA("tunebridge.asi");
    ASSERT_NE(module, nullptr);
    real_fopen = reinterpret_cast<Fopen>(standin::redirect_import(
        module, "msvcrt.dll", "fopen", reinterpret_cast<void*>(&fopen_while_held)));
    ASSERT_NE(real_fopen, nullptr);

    build_list();
    standin::redirect_import(module, "msvcrt.dll", "fopen", reinterpret_cast<void*>(real_fopen));

    std::map<std::string, std::wstring> titles;
    for (const TrackFile& file : files)
        if (file.title)
            titles[file.name] = *file.title;
    expect_titles_by_name_through_the_wrap(titles);
}

TEST_F(Catalogue, ConfiguredFolderIsScannedAndReadForTags) {
    dir_.write_file("tunes\\same name.mp3", mp3_file(tag_block("From Tunes", "Mine")));
    dir_.write_file("tunes\\untagged.mp3", mp3_file());
    dir_.write_file("MP3\\same name.mp3", mp3_file(tag_block("From MP3", "Host")));
    dir_.write_file("MP3\\untagged.mp3", mp3_file(tag_block("From MP3", "Host")));
    dir_.write_file("MP3\\only in MP3.mp3", mp3_file(tag_block("From MP3", "Host")));
    load("directory \"tunes\\\"\r\n");

    build_list();

    expect_titles_by_name_through_the_wrap(
        {{"same name.mp3", L"Mine - From Tunes"}, {"untagged.mp3", L"untagged.mp3"}});
}

// The longest folder a settings line carries; with it the path of a name of
// 18 characters is 259 characters long, the longest the game opens.
const std::string long_folder = std::string(240, 'f') + "\\";

// The game folder is cleared through absolute paths, which the ANSI calls
// refuse past MAX_PATH; these files go through their relative paths.
class LongPathFiles {
public:
    explicit LongPathFiles(const std::string& folder) : folder_(folder) {
        CreateDirectoryA(folder_.c_str(), nullptr);
    }
    ~LongPathFiles() {
        for (const std::string& name : names_)
            DeleteFileW(e2e::widen(folder_ + name).c_str());
        RemoveDirectoryW(e2e::widen(folder_).c_str());
    }
    void write(const std::string& name, const std::string& bytes) {
        names_.push_back(name);
        e2e::write_relative(folder_ + name, bytes);
    }

private:
    std::string folder_;
    std::vector<std::string> names_;
};

TEST_F(Catalogue, TagsAreReadFromEveryPathTheGameCanOpen) {
    LongPathFiles files(long_folder);
    const std::string longest = std::string(14, 'a') + ".mp3";
    const std::string past_255 = std::string(12, 'b') + ".mp3";
    const std::string too_long = std::string(15, 'c') + ".mp3";
    for (const std::string& name : {longest, past_255, too_long})
        files.write(name, mp3_file(tag_block("Fits", "Just")));
    load("directory \"" + long_folder + "\"\n");

    build_list();

    // The game's buffer holds no path of 260 characters: that file never
    // reaches it.
    expect_titles_by_name_through_the_wrap({{longest, L"Just - Fits"}, {past_255, L"Just - Fits"}});
}

struct EmptyCase {
    const char* name;
    const char* settings;
};
void PrintTo(const EmptyCase& c, std::ostream* os) {
    *os << c.name;
}

const EmptyCase empty_cases[] = {
    {"InOrder", ""},
    {"Shuffled", "shuffle 1\r\n"},
};

class EmptyFolder : public Catalogue, public testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyFolder, AdvanceChangesNothing) {
    dir_.write_file("MP3\\not a track.txt", "text");
    load(GetParam().settings);
    build_list();
    ASSERT_EQ(track_count(), 0u);
    const std::wstring banner = shown_title();
    current_index() = 3;
    e2e::countdown() = 7;

    advance();

    EXPECT_EQ(current_index(), 3u);
    EXPECT_EQ(e2e::countdown(), 7);
    EXPECT_EQ(shown_title(), banner);
}

INSTANTIATE_TEST_SUITE_P(Settings, EmptyFolder, testing::ValuesIn(empty_cases),
                         [](const testing::TestParamInfo<EmptyCase>& info) {
                             return info.param.name;
                         });

TEST_F(Catalogue, RebuildReplacesTheCatalogue) {
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block("First", "A")));
    dir_.write_file("MP3\\b.mp3", mp3_file(tag_block("First", "B")));
    load();
    build_list();
    ASSERT_TRUE(DeleteFileA("MP3\\a.mp3"));
    dir_.write_file("MP3\\b.mp3", mp3_file(tag_block("Second", "B")));
    dir_.write_file("MP3\\c.mp3", mp3_file());

    build_list();

    expect_titles_by_name_through_the_wrap({{"b.mp3", L"B - Second"}, {"c.mp3", L"c.mp3"}});
}

TEST_F(Catalogue, RebuildOverAnEmptyListKeepsTheLastCatalogue) {
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block("Kept", "A")));
    dir_.write_file("MP3\\b.mp3", mp3_file(tag_block("Kept", "B")));
    load();
    build_list();
    ASSERT_TRUE(DeleteFileA("MP3\\a.mp3"));
    ASSERT_TRUE(DeleteFileA("MP3\\b.mp3"));
    build_list();
    ASSERT_EQ(track_count(), 0u);

    standin::set_host_list({"a.mp3", "b.mp3"});

    expect_titles_through_the_wrap({L"A - Kept", L"B - Kept"});
}

TEST_F(Catalogue, TracksAddedWithoutRebuildShowTheirFileNames) {
    dir_.write_file("MP3\\a.mp3", mp3_file(tag_block("Listed", "A")));
    dir_.write_file("MP3\\b.mp3", mp3_file(tag_block("Listed", "B")));
    load();
    build_list();
    dir_.write_file("MP3\\c.mp3", mp3_file(tag_block("Late", "C")));
    dir_.write_file("MP3\\d.mp3", mp3_file(tag_block("Late", "D")));

    std::vector<std::string> names = standin::host_list_names();
    names.insert(names.end(), {"c.mp3", "d.mp3"});
    standin::set_host_list(names);

    expect_titles_by_name_through_the_wrap({{"a.mp3", L"A - Listed"},
                                            {"b.mp3", L"B - Listed"},
                                            {"c.mp3", L"c.mp3"},
                                            {"d.mp3", L"d.mp3"}});
}

using standin::read_file;

// Copies the ID3v1 suite into the MP3 folder; the number of files, 0 when the
// suite is not there.
std::size_t copy_id3v1_suite(const standin::WorkDir& dir) {
    const std::string suite = TUNEBRIDGE_ID3V1_SUITE;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((suite + "\\*.mp3").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    std::size_t copied = 0;
    do {
        // Bytes only: the suite's files are read-only, and a copy that kept
        // that could not be removed with the game folder.
        const std::string name = found.cFileName;
        const std::string bytes = read_file(suite + "\\" + name);
        EXPECT_FALSE(bytes.empty()) << name;
        dir.write_file("MP3\\" + name, bytes);
        ++copied;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return copied;
}

TEST_F(Catalogue, EveryFileOfTheId3v1SuiteShowsWhatItsBytesGive) {
    const std::size_t copied = copy_id3v1_suite(dir_);
    ASSERT_GT(copied, 0u) << "the ID3v1 suite is missing: " << TUNEBRIDGE_ID3V1_SUITE;
    load("unicode_titles 1\r\n");

    build_list();

    const std::vector<std::string> names = standin::host_list_names();
    ASSERT_EQ(names.size(), copied);
    std::vector<std::string> wrong;
    for (std::size_t step = 1; step <= names.size(); ++step) {
        advance();
        const std::size_t index = step % names.size();
        ASSERT_EQ(current_index(), index);
        const std::string& name = names[index];
        if (shown_title() != e2e::title_from_file(read_file("MP3\\" + name), name))
            wrong.push_back(name);
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " files show another title, the first "
                               << wrong.front();
}

// In the game's font, whatever bytes a tag holds draw as glyphs of that font,
// and the renderer never reads past the title.
TEST_F(Catalogue, EveryFileOfTheId3v1SuiteDrawsInTheGamesFont) {
    const std::size_t copied = copy_id3v1_suite(dir_);
    ASSERT_GT(copied, 0u) << "the ID3v1 suite is missing: " << TUNEBRIDGE_ID3V1_SUITE;
    load();
    build_list();
    ASSERT_EQ(standin::host_list_names().size(), copied);
    for (std::size_t step = 0; step < copied; ++step) {
        advance();
        const standin::DrawnTitle drawn = standin::drawn_title();
        const std::string& name = standin::host_list_names()[current_index()];
        EXPECT_FALSE(drawn.read_past_end) << name;
        EXPECT_EQ(drawn.text.find(standin::no_glyph), std::string::npos) << name << ": " << drawn.text;
        EXPECT_EQ(drawn.text.find(standin::outside_the_font), std::string::npos) << name << ": " << drawn.text;
    }
}

// The module's malloc, through its import: a set number of blocks, then none.
using Malloc = void*(__cdecl*)(std::size_t);
Malloc real_malloc = nullptr;
int blocks_left = 0;
void* __cdecl rationed_malloc(std::size_t size) {
    if (blocks_left == 0)
        return nullptr;
    --blocks_left;
    return real_malloc(size);
}

// Each rebuild runs out of memory after a number of records over files whose
// tags changed since the full build before it. The first block goes to the
// list of the entries handed to the game's folder walk; without it the list
// is built all the same.
TEST_F(Catalogue, OutOfMemoryKeepsTheRecordsMadeAndNoStaleTag) {
    load();
    HMODULE module = GetModuleHandleA("tunebridge.asi");
    ASSERT_NE(module, nullptr);
    for (const std::size_t blocks : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << blocks << " blocks");
        for (const char* name : {"a", "b", "c"})
            dir_.write_file(std::string("MP3\\") + name + ".mp3",
                            mp3_file(tag_block("Old", std::string(1, name[0] - 'a' + 'A'))));
        build_list();
        for (const char* name : {"a", "b", "c"})
            dir_.write_file(std::string("MP3\\") + name + ".mp3",
                            mp3_file(tag_block("New", std::string(1, name[0] - 'a' + 'A'))));

        real_malloc = reinterpret_cast<Malloc>(standin::redirect_import(
            module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&rationed_malloc)));
        ASSERT_NE(real_malloc, nullptr);
        blocks_left = static_cast<int>(blocks);
        build_list();
        standin::redirect_import(module, "msvcrt.dll", "malloc",
                                 reinterpret_cast<void*>(real_malloc));

        ASSERT_EQ(track_count(), 3u);
        // The records made are those of the first tracks in list order.
        const std::size_t records = blocks > 0 ? blocks - 1 : 0;
        std::vector<std::wstring> titles;
        for (const std::string& name : standin::host_list_names())
            titles.push_back(titles.size() < records
                                 ? std::wstring(1, static_cast<wchar_t>(name[0] - 'a' + 'A')) +
                                       L" - New"
                                 : e2e::widen(name));
        current_index() = 0;
        expect_titles_through_the_wrap(titles);
    }
}

} // namespace
