// tunebridge.log as the player finds it after a start of the game: what the
// module found, what it did, and why it did nothing.
#include "host/host.h"
#include "standin/standin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The fixed start of a log's first line; tests append the path of the module copy that wrote it.
// Built from the version macro, so a new version number needs no change here.
const std::string version_line_start = std::string("TuneBridge ") + TUNEBRIDGE_VERSION + ", ";

// A folder of the player's own that outlives the modules loaded from it.
std::string lasting_folder(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The process id keeps apart test processes that run at the same time. Within one process the
    // same name gives the same folder again.
    const std::string folder = temp + name + "-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    // A loaded module's file cannot be deleted while it is mapped, so removal waits for the end of
    // the process rather than of the test.
    standin::remove_when_this_process_ends(folder);
    return folder;
}

// The "wb" mode keeps CR LF as given. The text ends at its first NUL, so this does not suit UTF-16
// or tag bytes. The ASSERT leaves this helper alone: the calling test is marked failed but runs
// on.
void write_text(const std::string& path, const char* text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text, file);
    std::fclose(file);
}

// A copy of the module at path, loaded with the current directory its
// folder, as an ASI loader does; null when it did not load.
HMODULE load_copy(const std::string& path) {
    // FALSE lets the copy replace a file already at path.
    if (!CopyFileA(standin::module_path().c_str(), path.c_str(), FALSE))
        return nullptr;
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof previous, previous);
    // Cuts the path at its last backslash: "C:\g\scripts\m.asi" gives "C:\g\scripts". The path
    // must therefore contain a folder.
    SetCurrentDirectoryA(path.substr(0, path.rfind('\\')).c_str());
    HMODULE module = LoadLibraryA(path.c_str());
    // Put back before the result is looked at, so a failed load does not leave later file names
    // resolving in the wrong folder.
    SetCurrentDirectoryA(previous);
    return module;
}

// The log's lines; each must end in CR LF, and no bare LF or CR may appear.
Lines log_lines(const std::string& path) {
    // An empty text gives no lines and no failure, so a test that needs a log to exist must check
    // for that itself.
    const std::string text = standin::read_file(path);
    Lines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            // ADD_FAILURE and EXPECT are used because the ASSERT macros return without a value,
            // which does not compile in a function returning Lines. The complete lines before the
            // bad end are still returned.
            ADD_FAILURE() << "the log's last line has no CR LF: " << text.substr(start);
            break;
        }
        const std::string line = text.substr(start, end - start);
        // The line was cut at the first CR LF, so what this can still catch is a lone CR or LF:
        // "a\nb\r\n" gives the line "a\nb", and "a\r\r\n" gives "a\r".
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        lines.push_back(line);
        // Steps over the CR LF. For "ab\r\n" end is 2 and start becomes 4, the size of the text,
        // which ends the loop.
        start = end + 2;
    }
    return lines;
}

// Compares whole lines, wherever they stand in the log; a line with more text before or after does
// not count.
bool has_line(const Lines& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line)
            return true;
    }
    return false;
}

// Starts each line on a new row, so that a failure message shows the log as it was written.
std::string describe(const Lines& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += "\n  " + line;
    return all;
}

class Log : public testing::Test {
protected:
    void SetUp() override { standin::install(); }

    // The order matters: the module reads its settings during the load, and the snapshot must come
    // after the game is installed but before the module can change it. Then changed_bytes(before_)
    // shows what the load wrote.
    void load(const std::string& settings) {
        dir_.write_file("tunebridge.cfg", settings);
        before_ = standin::snapshot();
        ASSERT_NE(standin::load_module(), nullptr);
    }
    // The log is expected beside the settings file that was read. With load() that is the work
    // folder; tests that keep their settings elsewhere build the path themselves.
    std::string log_path() const { return dir_.path() + "\\tunebridge.log"; }
    Lines lines() const { return log_lines(log_path()); }
    std::string in_dir(const std::string& name) const { return dir_.path() + "\\" + name; }

    standin::WorkDir dir_;
    // Set by load() alone. A test that calls standin::load_module() directly has no snapshot here
    // to compare with.
    standin::Snapshot before_;
};

TEST_F(Log, OnGta3OneZeroSaysWhatItFoundAndDid) {
    dir_.add_track("one.mp3");
    load("log 1\r\n");
    // The whole log is compared, so the order counts, and an added line fails the test just as a
    // missing one does.
    EXPECT_EQ(lines(), (Lines{version_line_start + standin::module_path(),
                              "Settings: " + in_dir("tunebridge.cfg"), "Game: GTA3 1.0, patched.",
                              "MP3 folder: the game's own (MP3 in the game's folder)",
                              "Volume levelling: off"}));

    standin::call_site(host::list_build_call_site);
    // Fifty frames and track changes would show up as extra lines if either were logged: the count
    // must stay at the five lines of the load and three of the list build.
    for (int i = 0; i < 50; ++i) {
        standin::frame();
        standin::call_site(host::advance_site);
    }
    const Lines after = lines();
    // ASSERT, because the checks below index up to 7.
    ASSERT_EQ(after.size(), 8u) << "three lines for the list build, none a frame or a track"
                                << describe(after);
    EXPECT_EQ(after[5], "MP3 folder for this list build: " + in_dir("MP3\\"));
    EXPECT_EQ(after[6],
              "MP3 list: 1 track; ID3v1 tags: 0; ID3v2 tags: not read (id3v2 is off); "
              "shortcuts: 0 (0 to a file that cannot be read); tags that could not be read: 0");
    // The time taken differs from run to run, so just the start of the line and the text after the
    // number are checked; rfind from position 0 tests for a prefix.
    EXPECT_TRUE(after[7].rfind("List build: ", 0) == 0 &&
                after[7].find(" ms; folders walked: 1, the MP3 folder included") !=
                    std::string::npos)
        << after[7];
}

TEST_F(Log, WithoutTheSwitchThereIsNoLog) {
    dir_.add_track("one.mp3");
    load("shuffle 1\r\nlog 0\r\n");
    standin::call_site(host::list_build_call_site);
    // INVALID_FILE_ATTRIBUTES means no such file: an empty log would fail here too.
    EXPECT_EQ(GetFileAttributesA(log_path().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Log, NamesEachLineOfTheSettingsFileThatCouldNotBeUsed) {
    load("\xEF\xBB\xBFlog on\r\n"
         "# my settings\r\n"
         "\r\n"
         "shufle 1\r\n"
         "directory \"default\"\r\n"
         "key_next \"PgDn\"\r\n"
         "show_always perhaps\r\n");
    const Lines log = lines();
    EXPECT_TRUE(has_line(log, "line 4: \"shufle 1\": no such setting (did you mean shuffle?)"))
        << describe(log);
    EXPECT_TRUE(has_line(log, "line 6: key_next \"PgDn\" is not a key name; F5 kept"))
        << describe(log);
    EXPECT_TRUE(has_line(log, "line 7: show_always \"perhaps\" is not on or off; off kept"))
        << describe(log);
    // Five lines that a plain load writes and the three complaints: the comment, the blank line
    // and the directory setting add no complaint of their own.
    EXPECT_EQ(log.size(), 8u) << describe(log);
}

TEST_F(Log, NamesFortyLinesThatCouldNotBeUsedAndCountsTheRest) {
    std::string settings = "log 1\r\n";
    // One more than the limit of forty, the smallest number that brings the closing count into
    // play. The numbers keep the bad lines distinct.
    for (int i = 0; i < 41; ++i)
        settings += "shufle " + std::to_string(i) + "\r\n";
    load(settings);
    const Lines log = lines();
    int named = 0;
    // The comparison adds 1 for a line that names a bad setting and 0 for another.
    for (const std::string& line : log)
        named += line.find(": no such setting") != std::string::npos;
    EXPECT_EQ(named, 40) << describe(log);
    EXPECT_TRUE(has_line(log, "... and 1 more lines that could not be used")) << describe(log);
}

// A folder named in the ANSI code page is named in UTF-8.
TEST_F(Log, AnAnsiFolderIsNamedInUtf8) {
    // The byte E9 is an accented e in code page 1252; under another code page the expected UTF-8
    // bytes C3 A9 would be wrong.
    ASSERT_EQ(GetACP(), 1252u);
    CreateDirectoryA(in_dir("Caf\xE9").c_str(), nullptr);
    load("log 1\r\ndirectory \"" + in_dir("Caf\xE9") + "\"\r\n");
    EXPECT_TRUE(has_line(lines(), "MP3 folder: " + in_dir("Caf\xC3\xA9\\"))) << describe(lines());
}

// One build of the game other than 1.0, with the line the log must give for it.
struct BuildCase {
    const char* name;
    standin::HostBuild build;
    const char* line;
};
void PrintTo(const BuildCase& c, std::ostream* os) {
    *os << c.name;
}

// Both fields are set because the second is not enough: with other_entry_point alone the module
// still reports 1.0, as OnePointZeroEntryBytesElsewhereDoNotHideOnePointZero checks. An entry of 0
// serves the case where no known build is to be recognised.
standin::HostBuild build_with_entry_at(std::uintptr_t entry) {
    standin::HostBuild build;
    build.entry_point_bytes = {0x6A, 0x60, 0x68, 0x00};
    build.other_entry_point = entry;
    return build;
}

const BuildCase builds[] = {
    {"OneOne", build_with_entry_at(host::entry_point_1_1),
     "Game: GTA3 1.1, not supported, nothing changed. The module needs GTA3 1.0."},
    {"Steam", build_with_entry_at(host::entry_point_steam),
     "Game: GTA3, the Steam build, not supported, nothing changed. The module needs GTA3 1.0."},
    {"Unknown", build_with_entry_at(0), "Game: not GTA3 1.0, nothing changed."},
};

class LogInOtherBuild : public Log, public testing::WithParamInterface<BuildCase> {};

TEST_P(LogInOtherBuild, SaysWhichBuildAndChangesNothing) {
    // Replaces the 1.0 game that SetUp installed. It must precede load(), whose snapshot would
    // otherwise be of the wrong game.
    standin::install(GetParam().build);
    // These settings make the module patch code and take the volume slot in a 1.0 game; without
    // them, finding nothing changed would prove little.
    load("log 1\r\nshow_always 1\r\nreplay_gain 1\r\n");
    // The log ends at the game line: no MP3 folder or levelling line follows, since the module
    // stops there.
    EXPECT_EQ(lines(), (Lines{version_line_start + standin::module_path(),
                              "Settings: " + in_dir("tunebridge.cfg"), GetParam().line}));
    EXPECT_EQ(standin::describe(standin::changed_bytes(before_)), "");
    EXPECT_EQ(*standin::stream_volume_slot(), standin::mss32_set_stream_volume());
}

INSTANTIATE_TEST_SUITE_P(Builds, LogInOtherBuild, testing::ValuesIn(builds),
                         [](const testing::TestParamInfo<BuildCase>& info) {
                             // The test framework takes letters, digits and underscores in these
                             // names and needs them unique, so a new case must keep to that.
                             return info.param.name;
                         });

TEST_F(Log, OnePointZeroEntryBytesElsewhereDoNotHideOnePointZero) {
    standin::HostBuild build;
    build.other_entry_point = host::entry_point_1_1;
    // entry_point_bytes keeps its default here, unlike in build_with_entry_at, so the 1.0 entry is
    // still recognised although the 1.1 address is set as well.
    standin::install(build);
    load("log 1\r\n");
    EXPECT_TRUE(has_line(lines(), "Game: GTA3 1.0, patched."));
}

TEST_F(Log, SecondCopySaysWhichCopyRunsAndDoesNothing) {
    const std::string game = lasting_folder("tunebridge-log-copies");
    CreateDirectoryA((game + "\\scripts").c_str(), nullptr);
    const std::string first = game + "\\tunebridge.asi";
    const std::string second = game + "\\scripts\\TuneBridge-old.asi";
    // Each copy gets a settings file of its own with the log on, so each writes a log in its own
    // folder and the two can be told apart.
    write_text(game + "\\tunebridge.cfg", "log 1\r\n");
    write_text(game + "\\scripts\\tunebridge.cfg", "log 1\r\n");

    ASSERT_NE(load_copy(first), nullptr);
    // Log and memory are both recorded between the two loads, so any difference afterwards comes
    // from the second copy.
    const Lines first_log = log_lines(game + "\\tunebridge.log");
    const standin::Snapshot after_first = standin::snapshot();
    ASSERT_NE(load_copy(second), nullptr);
    EXPECT_EQ(standin::describe(standin::changed_bytes(after_first)), "");
    EXPECT_EQ(log_lines(game + "\\tunebridge.log"), first_log)
        << "the running copy's log is its own";
    // The second copy gives its own path and settings, then names the first, and stops before the
    // game line.
    EXPECT_EQ(log_lines(game + "\\scripts\\tunebridge.log"),
              (Lines{version_line_start + second, "Settings: " + game + "\\scripts\\tunebridge.cfg",
                     "Another copy is already running: " + first + ". This one does nothing."}));
}

TEST_F(Log, SecondCopyLeavesTheRunningCopysLogAlone) {
    const std::string game = lasting_folder("tunebridge-log-same");
    write_text(game + "\\tunebridge.cfg", "log 1\r\n");
    ASSERT_NE(load_copy(game + "\\tunebridge.asi"), nullptr);
    const Lines first_log = log_lines(game + "\\tunebridge.log");
    // Without this, two missing logs would compare equal below and the test would pass for
    // nothing.
    ASSERT_FALSE(first_log.empty());
    // The second copy lies in the same folder, so its log would have the same name as the running
    // copy's. It must neither start that file afresh nor add to it.
    ASSERT_NE(load_copy(game + "\\tunebridge (2).asi"), nullptr);
    EXPECT_EQ(log_lines(game + "\\tunebridge.log"), first_log);
}

// The line for a list build with no track names the folder by its full
// path, and why: the game's own folder empty, a folder that is a file, one
// that holds only what the game cannot play, and one that does not exist
// (relative, named as written at load, where it is not looked for).
TEST_F(Log, ZeroTracksNamesTheFolderAndWhy) {
    // The folder is made but left empty; without it the reason given would be that the folder does
    // not exist.
    CreateDirectoryA(in_dir("MP3").c_str(), nullptr);
    load("log 1\r\n");
    standin::call_site(host::list_build_call_site);
    EXPECT_TRUE(has_line(lines(), "The MP3 player has no tracks: none found in " + in_dir("MP3\\") +
                                      " (it holds no file the game could play)"))
        << describe(lines());
}

TEST_F(Log, AFolderThatIsAFileIsNamed) {
    dir_.write_file("tunes", "not a folder");
    load("log 1\r\ndirectory \"" + in_dir("tunes") + "\"\r\n");
    standin::call_site(host::list_build_call_site);
    EXPECT_TRUE(has_line(lines(), "The MP3 player has no tracks: none found in " +
                                      in_dir("tunes\\") + " (it is a file, not a folder)"))
        << describe(lines());
}

TEST_F(Log, AFolderThatDoesNotExistIsNamed) {
    load("log 1\r\ndirectory nowhere\r\n");
    // Read before the list build, to see the name given at load: as written in the settings, with
    // a backslash added. The line after the build has the full path.
    const Lines log = lines();
    EXPECT_TRUE(has_line(log, "MP3 folder: nowhere\\")) << describe(log);
    standin::call_site(host::list_build_call_site);
    EXPECT_TRUE(has_line(lines(), "The MP3 player has no tracks: none found in " +
                                      in_dir("nowhere\\") + " (the folder does not exist)"))
        << describe(lines());
}

// A relative folder is found from the folder the game runs in when it builds
// its list: at load the module cannot tell, so it names the folder as
// written, and each list build by its full path then.
TEST_F(Log, ARelativeFolderIsNamedAtEachListBuild) {
    // The track lies under game\tunes, while the settings lie in scripts, where there is no tunes
    // folder: the folder can be found just from the directory set before the list build.
    dir_.add_track("song.mp3", "game\\tunes\\");
    CreateDirectoryA(in_dir("scripts").c_str(), nullptr);
    dir_.write_file("scripts\\tunebridge.cfg", "log 1\r\ndirectory tunes\r\n");
    ASSERT_TRUE(SetCurrentDirectoryA(in_dir("scripts").c_str()));
    // Loaded directly, since load() would put another settings file in the work folder.
    ASSERT_NE(standin::load_module(), nullptr);
    const Lines at_load = log_lines(in_dir("scripts\\tunebridge.log"));
    EXPECT_TRUE(has_line(at_load, "MP3 folder: tunes\\")) << describe(at_load);
    ASSERT_TRUE(SetCurrentDirectoryA(in_dir("game").c_str()));
    standin::call_site(host::list_build_call_site);
    const Lines built = log_lines(in_dir("scripts\\tunebridge.log"));
    EXPECT_TRUE(has_line(built, "MP3 folder for this list build: " + in_dir("game\\tunes\\")))
        << describe(built);
    EXPECT_EQ(standin::host_list_names(), Lines{"song.mp3"});
    // Windows does not delete a folder that is a process's current directory, so the test steps
    // out of game before the work folder is cleared away.
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.path().c_str()));
}

TEST_F(Log, CountsTagsShortcutsAndFilesThatCannotBeOpened) {
    // An ID3v1 tag is the last 128 bytes of a file: "TAG", then the title from byte 3, padded here
    // with zeros.
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, 4, "Song");
    // The lengths are given because the bytes contain NULs, which would end a plain literal. The
    // header's size 0x0B is 11: four bytes of "TIT2", four of size, two of flags and the one byte
    // of content that the size 1 announces.
    const std::string id3v2_tag = std::string("ID3\x03\x00\x00\x00\x00\x00\x0B", 10) + "TIT2" +
                                  std::string("\x00\x00\x00\x01\x00\x00\x00", 7);
    dir_.write_file("MP3\\v1.mp3", std::string(300, '\xFF') + tag);
    dir_.write_file("MP3\\v2.mp3", id3v2_tag + std::string(300, '\xFF'));
    dir_.write_file("MP3\\both.mp3", id3v2_tag + std::string(300, '\xFF') + tag);
    dir_.write_file("MP3\\plain.mp3", std::string(300, '\xFF'));
    dir_.write_file("Music\\linked.mp3", std::string(300, '\xFF') + tag);
    dir_.add_shortcut("linked.mp3.lnk", "Music\\linked.mp3");
    load("log 1\r\nid3v2 1\r\n");
    // Seven entries. ID3v1 tags are in v1, both and the linked file, which makes 3; ID3v2 tags are
    // in v2 and both, which makes 2. Of the two shortcuts, lost has no target file. The unreadable
    // tag is that of gone; lost counts under the shortcuts alone.
    standin::set_host_tracks({{"v1.mp3", std::nullopt},
                              {"v2.mp3", std::nullopt},
                              {"both.mp3", std::nullopt},
                              {"plain.mp3", std::nullopt},
                              {"gone.mp3", std::nullopt},
                              {"linked.mp3.lnk", in_dir("Music\\linked.mp3")},
                              {"lost.mp3.lnk", in_dir("Music\\lost.mp3")}});
    // The host's own scan returns at once: the catalogue is built over the
    // list set here.
    DWORD previous;
    auto* routine = reinterpret_cast<std::uint8_t*>(host::list_building_routine);
    // Code pages are not writable as they stand. Execution stays allowed because the list build
    // still calls the routine, and 0xC3 is the x86 return instruction. VirtualProtect fails
    // without a place for the old protection.
    VirtualProtect(routine, 1, PAGE_EXECUTE_READWRITE, &previous);
    *routine = 0xC3;
    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(lines().back(),
              "MP3 list: 7 tracks; ID3v1 tags: 3; ID3v2 tags: 2; shortcuts: 2 (1 to a file "
              "that cannot be read); tags that could not be read: 1");
}

TEST_F(Log, StaysUnderItsLimitAndSaysWhenItIsFull) {
    dir_.add_track("one.mp3");
    load("log 1\r\n");
    // Far more than fits: the MP3 list line alone is over 140 characters, so 600 builds without a
    // limit would pass 84,000 bytes, against 65,536 allowed.
    for (int build = 0; build < 600; ++build)
        standin::call_site(host::list_build_call_site);
    const std::string text = standin::read_file(log_path());
    EXPECT_LT(text.size(), 64u * 1024u);
    // The lower bound shows that the log was really filled and not cut short early; the upper one
    // shows that the closing line, too, fits under the limit.
    EXPECT_GT(text.size(), 63u * 1024u);
    EXPECT_EQ(lines().back(), "The log is full (64 KiB): later lines are left out.");
}

// As root, Wine lets every file and folder be written whatever its
// attributes, so a read-only folder cannot be made here; these fail the
// module's open of the log the same way.
struct UnwritableCase {
    const char* name;
    // Makes the obstacle and returns the handle that keeps it in place, or INVALID_HANDLE_VALUE
    // when there is none to close. A plain function pointer, so the lambdas below must not capture
    // anything.
    HANDLE (*make)(const standin::WorkDir& dir); // what to close once the module has loaded
};
void PrintTo(const UnwritableCase& c, std::ostream* os) {
    *os << c.name;
}

const UnwritableCase unwritable[] = {
    {"LogHeldOpenWithoutSharing",
     [](const standin::WorkDir& dir) {
         // A share mode of 0 makes other opens of the file fail while this handle lives.
         // CREATE_ALWAYS leaves the file empty, which the test relies on at its end.
         return CreateFileA((dir.path() + "\\tunebridge.log").c_str(), GENERIC_READ | GENERIC_WRITE,
                            0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
     }},
    {"AFolderInThePlaceOfTheLog",
     [](const standin::WorkDir& dir) {
         CreateDirectoryA((dir.path() + "\\tunebridge.log").c_str(), nullptr);
         return INVALID_HANDLE_VALUE;
     }},
};

class LogThatCannotBeWritten : public Log, public testing::WithParamInterface<UnwritableCase> {};

TEST_P(LogThatCannotBeWritten, TheGameRunsAsWithoutOne) {
    dir_.add_track("one.mp3");
    dir_.write_file("tunebridge.cfg", "log 1\r\nshow_always 1\r\n");
    // The obstacle must stand before the module loads, so load() is not used and the settings are
    // written by hand above.
    const HANDLE held = GetParam().make(dir_);
    ASSERT_NE(standin::load_module(), nullptr);
    // The handle has done its work once the load is over; kept open, it would also stop the test
    // from reading the log below.
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    // The patch that show_always makes shows that the module went on with its work without a log.
    EXPECT_EQ(host::at<std::uint8_t>(host::countdown_code_site), host::nop_opcode);
    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(standin::host_list_names(), Lines{"one.mp3"});
    // By the list build the held file was free again, and still nothing was written to it: the
    // module does not try a second time.
    EXPECT_EQ(standin::read_file(log_path()), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, LogThatCannotBeWritten, testing::ValuesIn(unwritable),
                         [](const testing::TestParamInfo<UnwritableCase>& info) {
                             return info.param.name;
                         });

TEST_F(Log, TheSettingsFileBesideTheModuleComesFirst) {
    const std::string game = lasting_folder("tunebridge-log-scripts");
    CreateDirectoryA((game + "\\scripts").c_str(), nullptr);
    write_text(game + "\\scripts\\tunebridge.cfg", "log 1\r\nshow_always 1\r\n");
    // The current directory holds another file, which is not read.
    dir_.write_file("tunebridge.cfg", "log 1\r\npos_y 7\r\n");
    const std::string module = game + "\\scripts\\tunebridge.asi";
    ASSERT_TRUE(CopyFileA(standin::module_path().c_str(), module.c_str(), FALSE));
    // Loaded without changing the current directory, unlike load_copy, so that the module's folder
    // and the current one differ.
    ASSERT_NE(LoadLibraryA(module.c_str()), nullptr);
    // Each file has a setting the other lacks: the patched code shows that the one beside the
    // module was read, and pos_y still at 2 rather than 7 that the other was not.
    EXPECT_EQ(host::at<std::uint8_t>(host::countdown_code_site), host::nop_opcode);
    EXPECT_EQ(host::at<float>(host::layout_pos_y), 2.0f);
    const Lines log = log_lines(game + "\\scripts\\tunebridge.log");
    EXPECT_TRUE(has_line(log, "Settings: " + game + "\\scripts\\tunebridge.cfg")) << describe(log);
    EXPECT_EQ(GetFileAttributesA(log_path().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Log, AnotherPluginsRedirectIsNamed) {
    // The other redirect must be in place before the load, as that is when the module looks at the
    // call.
    standin::install_other_plugin_hook(host::frame_call_site);
    load("log 1\r\n");
    EXPECT_TRUE(has_line(
        lines(), "Another plugin's redirect of the frame call (at 0x0048E400) found and kept."))
        << describe(lines());
}

// The stream volume of a track the module finds no gain for: levelled, it
// plays at the preamp alone (+6 dB, held at 127).
std::int32_t volume_of_an_untagged_track() {
    standin::set_host_list({"untagged.mp3"});
    host::at<std::uint8_t>(host::player_active) = 1;
    // Volumes set earlier are dropped, so that the one pass below accounts for all that is
    // counted.
    standin::clear_stream_volumes();
    standin::service_pass(standin::volume_playing);
    const std::vector<std::int32_t> volumes = standin::stream_volumes();
    return volumes.size() == 1 ? volumes[0] : -1;
}

TEST_F(Log, NamesTheVolumeLevellingAndAnotherPluginsHookOfItsCall) {
    standin::install_other_plugin_volume_hook();
    // A decimal comma is accepted in the settings, and the log writes the value back with a point.
    load("log 1\r\nreplay_gain album\r\nreplay_gain_preamp -4,5\r\n");
    const Lines log = lines();
    const Lines expected = {"Volume levelling: album gain, preamp -4.5 dB",
                            "Another plugin's hook of the stream volume call found and kept."};
    EXPECT_EQ(Lines(log.end() - 2, log.end()), expected) << describe(log);
}

// A slot that holds nothing, or cannot be written: the game's calls go on as
// they are.
TEST_F(Log, AStreamVolumeCallThatCannotBeFoundIsNamedAndNothingIsLevelled) {
    // Empties the slot in the test program, which plays the game here, and keeps the pointer it
    // held.
    void* call = standin::redirect_import(GetModuleHandleA(nullptr), "mss32.dll",
                                          "_AIL_set_stream_volume@8", nullptr);
    load("log 1\r\nreplay_gain 1\r\n");
    EXPECT_EQ(*standin::stream_volume_slot(), 0u);
    // Put back before the pass at the end, because the game's volume call goes through this slot
    // and could not run through an empty one. The empty slot is checked first, to show that the
    // module did not fill it.
    standin::redirect_import(GetModuleHandleA(nullptr), "mss32.dll", "_AIL_set_stream_volume@8",
                             call);
    EXPECT_EQ(lines().back(), "The game's stream volume call (_AIL_set_stream_volume@8 from "
                              "mss32.dll) was not found: nothing is levelled.")
        << describe(lines());
    EXPECT_EQ(volume_of_an_untagged_track(), 100);
}

TEST_F(Log, AStreamVolumeCallThatCannotBeRedirectedIsNamedAndNothingIsLevelled) {
    // The range is the slot itself, four bytes for a pointer in a 32-bit process. The module then
    // finds the call but cannot make its slot writable.
    standin::refuse_protection_changes(
        {reinterpret_cast<std::uintptr_t>(standin::stream_volume_slot()), 4});
    load("log 1\r\nreplay_gain 1\r\n");
    EXPECT_EQ(*standin::stream_volume_slot(), standin::mss32_set_stream_volume());
    EXPECT_EQ(lines().back(),
              "The game's stream volume call cannot be redirected: nothing is levelled.")
        << describe(lines());
    EXPECT_EQ(volume_of_an_untagged_track(), 100);
}

TEST_F(Log, LevellingOnTakesTheSlot) {
    load("log 1\r\nreplay_gain 1\r\n");
    EXPECT_EQ(lines().back(), "Volume levelling: track gain, preamp +6 dB") << describe(lines());
    EXPECT_EQ(volume_of_an_untagged_track(), 127);
}

// A folder named in wide characters under the work folder, with one track.
std::wstring wide_folder_with_a_track(const standin::WorkDir& dir, const std::wstring& name) {
    // Widens the path byte by byte, which is right for ASCII alone; letters outside it belong in
    // name, which is wide already.
    const std::wstring folder = std::wstring(dir.path().begin(), dir.path().end()) + L"\\" + name;
    EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // The wide call is needed because some of these names cannot be spelled in the code page at
    // all.
    const HANDLE track = CreateFileW((folder + L"\\song.mp3").c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(track, INVALID_HANDLE_VALUE);
    const std::string audio(300, '\xFF');
    DWORD written = 0;
    WriteFile(track, audio.data(), static_cast<DWORD>(audio.size()), &written, nullptr);
    CloseHandle(track);
    return folder;
}

// A settings file saved as UTF-8 (Notepad's way today), naming a folder with
// accented letters: the game, which opens it in the ANSI code page, finds it.
TEST_F(Log, AUtf8FolderIsOpenedInTheAnsiCodePage) {
    ASSERT_EQ(GetACP(), 1252u);
    wide_folder_with_a_track(dir_, L"Caf\u00E9 Tunes");
    load("\xEF\xBB\xBFlog 1\r\ndirectory \"Caf\xC3\xA9 Tunes\"\r\n");
    EXPECT_TRUE(has_line(lines(), "The folder is read as UTF-8 text")) << describe(lines());
    standin::call_site(host::list_build_call_site);
    // The two bytes C3 A9 of the settings file have become the single E9 that the game's ANSI
    // calls need.
    EXPECT_EQ(standin::last_scan_pattern(), "Caf\xE9 Tunes\\*");
    EXPECT_EQ(standin::host_list_names(), Lines{"song.mp3"});
}

// The module in scripts\, the current directory there while it loads: a
// relative folder saved as UTF-8 is still found in the game's own folder,
// which the game reads it from.
TEST_F(Log, AUtf8RelativeFolderIsFoundInTheGamesFolderFromScripts) {
    ASSERT_EQ(GetACP(), 1252u);
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string game = program;
    // Drops the program's name and the backslash before it, leaving the folder that the module
    // takes for the game's own.
    game.resize(game.rfind('\\'));
    // This folder is made beside the test program, which several test processes may share, so the
    // process id goes into its name.
    const std::string name = "Caf\xE9 Tunes " + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA((game + "\\" + name).c_str(), nullptr));
    standin::remove_when_this_process_ends(game + "\\" + name);
    write_text(game + "\\" + name + "\\song.mp3", std::string(300, '\xFF').c_str());
    CreateDirectoryA(in_dir("scripts").c_str(), nullptr);
    // The same folder name in UTF-8, for the settings file; name above is the form the game must
    // be given.
    const std::string utf8_name = "Caf\xC3\xA9 Tunes " + std::to_string(GetCurrentProcessId());
    dir_.write_file("scripts\\tunebridge.cfg",
                    "\xEF\xBB\xBFlog 1\r\ndirectory \"" + utf8_name + "\"\r\n");
    ASSERT_TRUE(SetCurrentDirectoryA(in_dir("scripts").c_str()));
    // At this point the current directory has no such folder, so the module can find it just by
    // looking in the game's folder.
    ASSERT_NE(standin::load_module(), nullptr);
    const Lines log = log_lines(in_dir("scripts\\tunebridge.log"));
    EXPECT_TRUE(has_line(log, "The folder is read as UTF-8 text")) << describe(log);
    // The pattern the game scans is relative, so the list build needs the game's folder as the
    // current one.
    ASSERT_TRUE(SetCurrentDirectoryA(game.c_str()));
    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(standin::last_scan_pattern(), name + "\\*");
    EXPECT_EQ(standin::host_list_names(), Lines{"song.mp3"});
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.path().c_str()));
}

// Greek letters have no form in code page 1252: the folder's short name,
// which Wine keeps, is what the game is given.
TEST_F(Log, AFolderTheCodePageCannotNameIsOpenedByItsShortName) {
    ASSERT_EQ(GetACP(), 1252u);
    const std::wstring folder = wide_folder_with_a_track(dir_, L"\u0391\u03B8\u03AE\u03BD\u03B1");
    wchar_t short_path[MAX_PATH];
    // Zero means that no short name could be had, and then there is nothing to compare with.
    ASSERT_GT(GetShortPathNameW(folder.c_str(), short_path, MAX_PATH), 0u);
    char short_ansi[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, short_path, -1, short_ansi, sizeof short_ansi, nullptr, nullptr);

    load("log 1\r\ndirectory \"" + dir_.path() +
         "\\\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\"\r\n");
    const std::string short_folder = std::string(short_ansi) + "\\";
    EXPECT_TRUE(
        has_line(lines(), "The folder " + dir_.path() +
                              "\\\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\\ has letters the game "
                              "cannot use: its short name " +
                              short_folder + " is used"))
        << describe(lines());
    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(standin::last_scan_pattern(), short_folder + "*");
    EXPECT_EQ(standin::host_list_names(), Lines{"song.mp3"});
}

// Without a short name (here: no such folder at all) the game cannot be
// given the folder: it keeps its own.
TEST_F(Log, AFolderTheGameCannotBeGivenLeavesTheGamesOwn) {
    ASSERT_EQ(GetACP(), 1252u);
    // Goes into the game's own MP3 folder, so that the list shows which folder was scanned in the
    // end.
    dir_.add_track("own.mp3");
    load("log 1\r\ndirectory \"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\"\r\n");
    EXPECT_TRUE(has_line(lines(), "The folder \xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\\ has letters the "
                                  "game cannot use, and no short name: the game's own MP3 folder stays"))
        << describe(lines());
    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(standin::last_scan_pattern(), "MP3\\*");
    EXPECT_EQ(standin::host_list_names(), Lines{"own.mp3"});
}

// A file saved by Notepad as "Unicode" is read, its lines named as the
// same file in UTF-8 would be.
TEST_F(Log, ASettingsFileInUtf16IsRead) {
    const std::u16string text = u"log 1\r\npos_y 7\r\nshufle 1\r\n";
    // The bytes FF FE mark UTF-16 with the low byte first, so each unit is written that way round:
    // "l" becomes 6C 00. The braces build a string of exactly two characters, which keeps the zero
    // byte.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text)
        bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    load(bytes);
    EXPECT_EQ(host::at<float>(host::layout_pos_y), 7.0f);
    EXPECT_TRUE(has_line(lines(), "line 3: \"shufle 1\": no such setting (did you mean shuffle?)"))
        << describe(lines());
}

// Windows hides ".txt": a file saved as "tunebridge.cfg" in Notepad is
// tunebridge.cfg.txt. It is read where tunebridge.cfg would be, and the log
// asks for the name to be mended.
TEST_F(Log, ASettingsFileNamedCfgTxtIsReadAndNamed) {
    dir_.write_file("tunebridge.cfg.txt", "log 1\r\npos_y 7\r\n");
    // load() would write a tunebridge.cfg as well, and that name is tried first.
    ASSERT_NE(standin::load_module(), nullptr);
    EXPECT_EQ(host::at<float>(host::layout_pos_y), 7.0f);
    const Lines log = lines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "Settings: " + in_dir("tunebridge.cfg.txt"));
    EXPECT_EQ(log[2], "The settings file is named tunebridge.cfg.txt: rename it tunebridge.cfg "
                      "(Windows hides the .txt of a name)");
}

// Each folder is tried for both names before the next folder: beside the
// module, then the current folder (which holds pos_y 6).
struct NameCase {
    const char* name;
    bool cfg;     // beside the module: tunebridge.cfg with pos_y 5
    bool cfg_txt; // and tunebridge.cfg.txt with pos_y 4
    // Each of the three files sets a different pos_y, so the value found in the game tells which
    // one was read.
    float pos_y;
};
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}
const NameCase name_cases[] = {
    {"CfgBeforeCfgTxt", true, true, 5.0f},
    {"CfgTxtBeforeTheNextFolder", false, true, 4.0f},
    {"NeitherThereTheNextFolder", false, false, 6.0f},
};

class LogNames : public Log, public testing::WithParamInterface<NameCase> {};

TEST_P(LogNames, BothNamesInAFolderBeforeTheNextFolder) {
    const std::string game = lasting_folder("tunebridge-log-names");
    if (GetParam().cfg_txt)
        write_text(game + "\\tunebridge.cfg.txt", "pos_y 4\r\n");
    if (GetParam().cfg)
        write_text(game + "\\tunebridge.cfg", "pos_y 5\r\n");
    // Present in all the cases, so the module always has this file to fall back on and must pass
    // over it when either name lies beside it.
    dir_.write_file("tunebridge.cfg", "pos_y 6\r\n");
    const std::string module = game + "\\tunebridge.asi";
    ASSERT_TRUE(CopyFileA(standin::module_path().c_str(), module.c_str(), FALSE));
    // The current directory stays the work folder, which makes that the next folder to be tried.
    ASSERT_NE(LoadLibraryA(module.c_str()), nullptr);
    EXPECT_EQ(host::at<float>(host::layout_pos_y), GetParam().pos_y);
}

INSTANTIATE_TEST_SUITE_P(Folders, LogNames, testing::ValuesIn(name_cases),
                         [](const testing::TestParamInfo<NameCase>& info) {
                             return info.param.name;
                         });

TEST_F(Log, TheTitleFormatsMistakesAreNamed) {
    // Two mistakes in one format: the "[" is never closed and the field is misspelt. Each must get
    // a line of its own, so finding one does not end the check.
    load("log 1\r\ntitle_format \"[%artst% - %title%\"\r\n");
    const Lines log = lines();
    EXPECT_TRUE(has_line(log, "Title format: %artst% is not a field and shows as typed (did you "
                              "mean %artist%?)"))
        << describe(log);
    EXPECT_TRUE(has_line(log, "Title format: a \"[\" has no \"]\", so its part always shows"))
        << describe(log);
}

TEST_F(Log, AFileWhereTheMp3FolderShouldBeIsNamed) {
    dir_.write_file("tunes", "not a folder");
    load("log 1\r\ndirectory \"" + in_dir("tunes") + "\"\r\n");
    // Here the line comes from the load itself, before any list build: the path is absolute, so
    // the module can look at it at once.
    EXPECT_TRUE(has_line(lines(), "The MP3 folder " + in_dir("tunes\\") +
                                      " is a file, not a folder: the MP3 player will have no "
                                      "tracks"))
        << describe(lines());
}

// Greek letters have no form in code page 1252: a game folder named with
// them is still found, through the wide-character calls, as the module's own
// folder and the current one, and the log and the now-playing file are
// written there.
TEST_F(Log, AGameFolderTheCodePageCannotSpell) {
    ASSERT_EQ(GetACP(), 1252u);
    const std::string parent = lasting_folder("tunebridge-log-greek");
    const std::wstring game =
        std::wstring(parent.begin(), parent.end()) + L"\\GTA3-\u0391\u03B8\u03AE\u03BD\u03B1";
    // The same folder spelled in UTF-8, as the log must show it.
    const std::string game_utf8 = parent + "\\GTA3-\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1";
    ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    const std::wstring module = game + L"\\tunebridge.asi";
    const std::wstring source(standin::module_path().begin(), standin::module_path().end());
    ASSERT_TRUE(CopyFileW(source.c_str(), module.c_str(), FALSE));
    // Written through the wide calls, since write_text opens files by a name in the code page and
    // could not spell this folder.
    const HANDLE cfg = CreateFileW((game + L"\\tunebridge.cfg").c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(cfg, INVALID_HANDLE_VALUE);
    const std::string settings = "log 1\r\npos_y 7\r\nnow_playing \"np.txt\"\r\n";
    DWORD written = 0;
    WriteFile(cfg, settings.data(), static_cast<DWORD>(settings.size()), &written, nullptr);
    CloseHandle(cfg);

    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(game.c_str());
    const HMODULE loaded = LoadLibraryW(module.c_str());
    SetCurrentDirectoryW(previous);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(host::at<float>(host::layout_pos_y), 7.0f);
    // The load alone creates the now-playing file, without a track having played, and its relative
    // name leads to the game folder.
    EXPECT_NE(GetFileAttributesW((game + L"\\np.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    // Sharing for writing lets the open succeed even if the module still has the log open for
    // writing.
    const HANDLE log = CreateFileW((game + L"\\tunebridge.log").c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    char text[4096];
    DWORD got = 0;
    ReadFile(log, text, sizeof text, &got, nullptr);
    CloseHandle(log);
    // Keeps the lines before the game line, the two that spell out the folder; what follows is
    // covered by other tests.
    const std::string start =
        std::string(text, got).substr(0, std::string(text, got).find("Game:"));
    EXPECT_EQ(start, version_line_start + game_utf8 + "\\tunebridge.asi\r\nSettings: " + game_utf8 +
                         "\\tunebridge.cfg\r\n");
}

} // namespace
