// The player's library as the game lists it: the folders inside the MP3
// folder, names in any script, what is left out and what the log says of it,
// the game's own walk answered only while it builds its list.
#include "tests/e2e/playback.h"
#include "tests/support/id3v2_file.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using e2e::mp3_file;
using e2e::tag_block;
using Names = std::vector<std::string>;
using Walk = e2e::Playback;

std::string id3v2_track(const std::u16string& title, const std::u16string& artist) {
    namespace v2 = id3v2_file;
    return v2::tag(3, v2::frame(3, "TIT2", v2::utf16_text(title)) +
                          v2::frame(3, "TPE1", v2::utf16_text(artist))) +
           mp3_file();
}

std::string describe(const Names& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += "\n  " + line;
    return all;
}

// The lines from the list build's own, its time left out.
Names walk_lines(const Names& log) {
    const auto first = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("List build: ", 0) == 0;
    });
    if (first == log.end())
        return {"<no list build line>"};
    Names lines(first, log.end());
    lines[0] = "List build: (time)" + lines[0].substr(lines[0].find(" ms;") + 3);
    return lines;
}

// --- A tree as a player keeps it -------------------------------------------------

// Files at the top; an artist's folder with a single of its own and an album
// inside, with its cover and the hidden copy a Mac leaves beside a song;
// another artist.
void write_tree(const standin::WorkDir& dir) {
    dir.write_file("MP3\\top.mp3", mp3_file(tag_block("Top", "Solo")));
    dir.write_file("MP3\\notes.txt", "not a track");
    dir.write_file("MP3\\Artist\\single.mp3", id3v2_track(u"Single", u"Artist"));
    dir.write_file("MP3\\Artist\\Album\\01 First.mp3", mp3_file(tag_block("First", "Artist")));
    dir.write_file("MP3\\Artist\\Album\\02 Second.mp3", mp3_file());
    dir.write_file("MP3\\Artist\\Album\\cover.jpg", "a picture");
    dir.write_file("MP3\\Artist\\Album\\._01 First.mp3", mp3_file());
    SetFileAttributesA((dir.path() + "\\MP3\\Artist\\Album\\._01 First.mp3").c_str(),
                       FILE_ATTRIBUTE_HIDDEN);
    dir.write_file("MP3\\Band\\b.mp3", id3v2_track(u"Bee", u"Band"));
}

// Each folder's files, then each folder inside it whole.
const Names tree_order = {"top.mp3", "Artist\\single.mp3", "Artist\\Album\\01 First.mp3",
                          "Artist\\Album\\02 Second.mp3", "Band\\b.mp3"};

struct TreeCase {
    const char* name;
    const char* settings;
    std::vector<std::wstring> titles; // in tree_order
};
void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << c.name;
}

// A file below the MP3 folder that no tag names shows its own name, without
// its folders, with and without ID3v2 tags and in a title format's %file%.
const TreeCase tree_cases[] = {
    {"Id3v2",
     "subfolders 1\r\nid3v2 1\r\nunicode_titles 1\r\n",
     {L"Solo - Top", L"Artist - Single", L"Artist - First", L"02 Second.mp3", L"Band - Bee"}},
    {"Id3v1Only",
     "subfolders 1\r\nunicode_titles 1\r\n",
     {L"Solo - Top", L"single.mp3", L"Artist - First", L"02 Second.mp3", L"b.mp3"}},
    {"TidyInTheGamesFont",
     "subfolders 1\r\ntidy_titles 1\r\n",
     {L"Solo - Top", L"single", L"Artist - First", L"02 Second", L"b"}},
    {"FileFormat",
     "subfolders 1\r\nid3v2 1\r\nunicode_titles 1\r\ntitle_format \"%file% (%artist%)\"\r\n",
     {L"top.mp3 (Solo)", L"single.mp3 (Artist)", L"01 First.mp3 (Artist)", L"02 Second.mp3 ()",
      L"b.mp3 (Band)"}},
};

class WalkTree : public Walk, public testing::WithParamInterface<TreeCase> {};

TEST_P(WalkTree, ListsItInWalkOrderWithItsTitles) {
    write_tree(dir_);
    load(GetParam().settings);

    build_list();

    ASSERT_EQ(standin::host_list_names(), tree_order);
    expect_titles_through_the_wrap(GetParam().titles);
}

INSTANTIATE_TEST_SUITE_P(Settings, WalkTree, testing::ValuesIn(tree_cases),
                         [](const testing::TestParamInfo<TreeCase>& info) {
                             return info.param.name;
                         });

// --- The top level and the game's own walk ---------------------------------------

// What the game's own walk lists, with the module not answering it: the
// list-building routine called directly.
Names games_own_list() {
    standin::call_site(host::list_building_routine);
    return standin::host_list_names();
}

void write_mixed_folder(const standin::WorkDir& dir) {
    dir.write_file("MP3\\b.MP3", mp3_file());
    dir.write_file("MP3\\a.mp3", mp3_file());
    dir.write_file("MP3\\clip.mpa", mp3_file());
    dir.write_file("MP3\\notes.txt", "text");
    dir.write_file("MP3\\Sub\\in.mp3", mp3_file());
    dir.write_file("MP3\\Sub\\Deeper\\more.wav", mp3_file());
    dir.write_file("MP3\\Sub\\cover.png", "a picture");
}

// With subfolders off the game gets what its own walk gave; the log counts
// what subfolders 1 would add.
TEST_F(Walk, SubfoldersOffListsWhatTheGamesOwnWalkLists) {
    write_mixed_folder(dir_);
    load("log 1\r\n");
    const Names own = games_own_list();
    ASSERT_EQ(own.size(), 3u);

    build_list();

    EXPECT_EQ(standin::host_list_names(), own);
    const Names log = log_lines();
    EXPECT_EQ(log.back(),
              "The folders inside the MP3 folder hold 2 files the game could play: subfolders 1 "
              "plays them")
        << describe(log);
}

// With subfolders on, the MP3 folder's own files come first, each as the
// game's own walk gave it, whatever its extension.
TEST_F(Walk, SubfoldersOnKeepsTheTopLevelAsTheGameListsIt) {
    write_mixed_folder(dir_);
    load("subfolders 1\r\n");
    Names expected = games_own_list();
    expected.insert(expected.end(), {"Sub\\in.mp3", "Sub\\Deeper\\more.wav"});

    build_list();

    EXPECT_EQ(standin::host_list_names(), expected);
}

// --- What is left out, and the log ---------------------------------------------

// Files whose paths are past MAX_PATH once made absolute: written and
// removed through their relative paths, which the wide calls take.
class LongFiles {
public:
    ~LongFiles() {
        for (const std::string& path : paths_)
            DeleteFileW(e2e::widen(path).c_str());
    }
    void write(const std::string& path, const std::string& bytes) {
        paths_.push_back(path);
        e2e::write_relative(path, bytes);
    }

private:
    Names paths_;
};

TEST_F(Walk, TheLogNamesWhatWasLeftOutAndWhy) {
    dir_.write_file("MP3\\notes.txt", "not a track");
    dir_.write_file("MP3\\top.mp3", mp3_file(tag_block("Top", "Solo")));
    for (const char* name : {"a.flac", "b.flac", "c.ogg", "cover.jpg"})
        dir_.write_file(std::string("MP3\\Album\\") + name, "not for the game");
    dir_.write_file("MP3\\Album\\broken.mp3", "not an MP3 at all");
    // With "MP3\", the longest path the game opens, and one past it.
    const std::string fits = std::string(240, 'a') + ".mp3";
    const std::string too_long = std::string(241, 'b') + ".mp3";
    dir_.write_file("MP3\\Album\\Long\\keep.txt", "");
    LongFiles long_files;
    long_files.write("MP3\\Album\\Long\\" + fits, mp3_file(tag_block("Longest", "Path")));
    long_files.write("MP3\\Album\\Long\\" + too_long, mp3_file(tag_block("Past", "Path")));
    DeleteFileA("MP3\\Album\\Long\\keep.txt");
    // Sixteen levels are listed, the seventeenth is not opened.
    std::string levels;
    for (int level = 1; level <= 16; ++level)
        levels += "L" + std::to_string(level) + "\\";
    dir_.write_file("MP3\\" + levels + "deep.mp3", mp3_file(tag_block("Deep", "Down")));
    dir_.write_file("MP3\\" + levels + "L17\\lost.mp3", mp3_file(tag_block("Lost", "Down")));
    load("subfolders 1\r\nlog 1\r\n");

    build_list();

    ASSERT_EQ(standin::host_list_names(),
              (Names{"top.mp3", "Album\\Long\\" + fits, levels + "deep.mp3"}));
    expect_titles_through_the_wrap({L"Solo - Top", L"Path - Longest", L"Down - Deep"});
    const Names log = log_lines();
    EXPECT_EQ(walk_lines(log),
              (Names{
                  "List build: (time); folders walked: 19, the MP3 folder included",
                  "Left out, formats the game does not play: FLAC 2, OGG 1, JPG 1",
                  "Left out, paths too long for the game (over 259 characters with the folder): 1",
                  "Left out, files the game could not open as a track: 2",
                  "Left out, folders below 16 levels: 1",
                  "Left out: notes.txt (the game could not open it as a track)",
                  "Left out: Album\\broken.mp3 (the game could not open it as a track)",
                  "Left out: Album\\Long\\" + too_long + " (path too long for the game)",
                  "Left out: " + levels + "L17\\ (folder below 16 levels)",
              }))
        << describe(log);
    EXPECT_TRUE(std::find(log.begin(), log.end(),
                          "MP3 list: 3 tracks; ID3v1 tags: 3; ID3v2 tags: not read (id3v2 is off); "
                          "shortcuts: 0 (0 to a file that cannot be read); tags that could not be "
                          "read: 0") != log.end())
        << describe(log);
}

// --- Links -------------------------------------------------------------------------

// Runs a program of the Unix side, which Wine starts as it is; true once
// done tells that it did its work.
bool run_unix(const std::string& command_line, const char* program, bool (*done)(const char*),
              const char* path) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string line = command_line;
    if (!CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int wait = 0; wait < 100 && !done(path); ++wait)
        Sleep(50);
    return done(path);
}

bool exists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

std::string unix_path(const std::string& path) {
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    const auto unix_file_name = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_file_name == nullptr)
        return "";
    char* name = unix_file_name(e2e::widen(path).c_str());
    const std::string out = name != nullptr ? name : "";
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// A symbolic link to a folder, made on the Unix side (Wine's own call makes
// none): Wine shows one as a folder that is also a reparse point. Removed
// there at the end, since a removal from Windows would go through it.
class FolderLink {
public:
    FolderLink(const std::string& link, const std::string& target) : link_(link) {
        made_ = run_unix("/bin/ln -s \"" + unix_path(target) + "\" \"" + unix_path(link) + "\"",
                         "Z:\\bin\\ln", exists, link.c_str());
    }
    ~FolderLink() {
        run_unix("/bin/rm -f \"" + unix_path(link_) + "\"", "Z:\\bin\\rm",
                 [](const char* path) { return !exists(path); }, link_.c_str());
    }
    bool made() const { return made_; }

private:
    std::string link_;
    bool made_;
};

// A link back up is a loop, walked once; a link out of the MP3 folder to a
// folder not yet walked is walked like a folder, named through the link. A
// folder reached through a link first is known again by its own name: the
// identity its parent's listing tells is the one the link's target has.
TEST_F(Walk, AFolderReachedThroughALinkIsWalkedOnce) {
    dir_.write_file("MP3\\A\\song.mp3", mp3_file(tag_block("Song", "A")));
    dir_.write_file("MP3\\B\\bee.mp3", mp3_file(tag_block("Bee", "B")));
    dir_.write_file("Elsewhere\\far.mp3", mp3_file(tag_block("Far", "Away")));
    const FolderLink loop(dir_.path() + "\\MP3\\A\\back", dir_.path() + "\\MP3");
    const FolderLink across(dir_.path() + "\\MP3\\A\\across", dir_.path() + "\\MP3\\B");
    const FolderLink out(dir_.path() + "\\MP3\\out", dir_.path() + "\\Elsewhere");
    ASSERT_TRUE(loop.made() && across.made() && out.made());
    ASSERT_EQ(GetFileAttributesA("MP3\\A\\back"),
              DWORD{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT});
    load("subfolders 1\r\nlog 1\r\n");

    build_list();

    ASSERT_EQ(standin::host_list_names(),
              (Names{"A\\song.mp3", "A\\across\\bee.mp3", "out\\far.mp3"}));
    expect_titles_through_the_wrap({L"A - Song", L"B - Bee", L"Away - Far"});
    const Names log = log_lines();
    EXPECT_EQ(walk_lines(log),
              (Names{
                  "List build: (time); folders walked: 4, the MP3 folder included",
                  "Left out, folders reached a second time (through a link or a loop): 2",
                  "Left out: A\\back\\ (folder reached a second time)",
                  "Left out: B\\ (folder reached a second time)",
              }))
        << describe(log);
}

// A system without GetFileInformationByHandleEx (before Vista): the module
// asks for it, gets none, and searches each folder instead, each link known
// by its target's identity all the same.
using GetAddress = FARPROC(WINAPI*)(HMODULE, LPCSTR);
GetAddress system_get_address = nullptr;
bool listing_call_asked = false;
FARPROC WINAPI get_address_without_listing(HMODULE module, LPCSTR name) {
    if (reinterpret_cast<std::uintptr_t>(name) > 0xFFFF &&
        std::string(name) == "GetFileInformationByHandleEx") {
        listing_call_asked = true;
        return nullptr;
    }
    return system_get_address(module, name);
}

TEST_F(Walk, WithoutTheHandleListingEachFolderIsSearched) {
    write_tree(dir_);
    const FolderLink loop(dir_.path() + "\\MP3\\Artist\\back", dir_.path() + "\\MP3");
    ASSERT_TRUE(loop.made());
    load("subfolders 1\r\nunicode_titles 1\r\n");
    system_get_address = reinterpret_cast<GetAddress>(
        standin::redirect_import(GetModuleHandleA("tunebridge.asi"), "KERNEL32.dll",
                                 "GetProcAddress",
                                 reinterpret_cast<void*>(&get_address_without_listing)));
    ASSERT_NE(system_get_address, nullptr);

    build_list();

    EXPECT_TRUE(listing_call_asked);
    ASSERT_EQ(standin::host_list_names(), tree_order);
    expect_titles_through_the_wrap(tree_cases[1].titles);
}

// --- The game's import slots ---------------------------------------------------------

constexpr const char* walk_calls[] = {"FindFirstFileA", "FindNextFileA", "FindClose"};

std::vector<void*> walk_slots() {
    std::vector<void*> held;
    for (const char* name : walk_calls) {
        void* const* slot = standin::import_slot(GetModuleHandleA(nullptr), "kernel32.dll", name);
        held.push_back(slot != nullptr ? *slot : nullptr);
    }
    return held;
}

using FindFirst = HANDLE(WINAPI*)(LPCSTR, LPWIN32_FIND_DATAA);
FindFirst system_find_first = nullptr;
HANDLE WINAPI other_plugins_find_first(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    return system_find_first(pattern, data);
}

// The module answers the game's walk only during its list build, which the
// folder inside shows, and puts back what the slots held, another plugin's
// hook too, after a build with tracks and after one with none.
TEST_F(Walk, TheGamesImportSlotsAreItsOwnOutsideTheListBuild) {
    system_find_first = reinterpret_cast<FindFirst>(
        standin::redirect_import(GetModuleHandleA(nullptr), "kernel32.dll", "FindFirstFileA",
                                 reinterpret_cast<void*>(&other_plugins_find_first)));
    ASSERT_NE(system_find_first, nullptr);
    const std::vector<void*> before = walk_slots();
    dir_.write_file("MP3\\Inside\\song.mp3", mp3_file());
    load("subfolders 1\r\n");
    EXPECT_EQ(walk_slots(), before);

    build_list();
    ASSERT_EQ(standin::host_list_names(), Names{"Inside\\song.mp3"});
    EXPECT_EQ(walk_slots(), before);

    ASSERT_TRUE(DeleteFileA("MP3\\Inside\\song.mp3"));
    build_list();
    ASSERT_EQ(e2e::track_count(), 0u);
    EXPECT_EQ(walk_slots(), before);
    standin::redirect_import(GetModuleHandleA(nullptr), "kernel32.dll", "FindFirstFileA",
                             reinterpret_cast<void*>(system_find_first));
}

// --- Names in any script -----------------------------------------------------------
//
// Run where Wine writes file names in UTF-8: under code page 1252, and under
// the UTF-8 code page (65001), where every name can be spelled.

using WalkNames = Walk;

void write_wide(const std::wstring& path, const std::string& bytes) {
    for (std::size_t slash = path.find(L'\\'); slash != std::wstring::npos;
         slash = path.find(L'\\', slash + 1))
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// An entry's name as the game can be given it: itself when the code page
// spells it exactly, else its short name.
std::string spelled(const std::wstring& folder, const std::wstring& name) {
    char bytes[1024];
    const int length = WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                           bytes, sizeof bytes, nullptr, nullptr);
    const std::string ansi(bytes, static_cast<std::size_t>(length > 0 ? length : 0));
    if (e2e::widen(ansi) == name)
        return ansi;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + name).c_str(), &found);
    EXPECT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    char short_name[16] = {};
    WideCharToMultiByte(CP_ACP, 0, found.cAlternateFileName, -1, short_name, sizeof short_name,
                        nullptr, nullptr);
    return short_name;
}

// The files of a folder, in the order the system gives them.
std::vector<std::wstring> files_of(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

TEST_F(WalkNames, NamesInAnyScriptArePlayedAndTitled) {
    const std::wstring folder = L"\u041A\u0438\u043D\u043E";                // Кино
    const std::wstring group = L"\u0413\u0440\u0443\u043F\u043F\u0430.mp3"; // Группа.mp3
    const std::wstring tokyo = L"\u6771\u4EAC.mp3";                         // 東京.mp3
    const std::wstring osaka = L"\u014Csaka.mp3"; // Ōsaka.mp3: 1252 has only a best fit for Ō
    const std::wstring cafe = L"Caf\u00E9.mp3";
    const std::wstring inside = L"MP3\\" + folder + L"\\";
    write_wide(L"MP3\\" + cafe, mp3_file());
    write_wide(L"MP3\\" + tokyo, mp3_file());
    write_wide(inside + group, mp3_file(tag_block("Song", "Band")));
    write_wide(inside + osaka, mp3_file());
    load("subfolders 1\r\nunicode_titles 1\r\n");

    build_list();

    // A file no tag names shows its long name as it is.
    const std::map<std::wstring, std::wstring> titles_by_name = {
        {cafe, cafe}, {tokyo, tokyo}, {group, L"Band - Song"}, {osaka, osaka}};
    Names names;
    std::vector<std::wstring> titles;
    for (const std::wstring& name : files_of(L"MP3\\")) {
        names.push_back(spelled(L"MP3\\", name));
        titles.push_back(titles_by_name.at(name));
    }
    const std::string folder_name = spelled(L"MP3\\", folder) + "\\";
    for (const std::wstring& name : files_of(inside)) {
        names.push_back(folder_name + spelled(inside, name));
        titles.push_back(titles_by_name.at(name));
    }
    ASSERT_EQ(names.size(), 4u);
    ASSERT_EQ(standin::host_list_names(), names) << "code page " << GetACP();
    expect_titles_through_the_wrap(titles);
}

} // namespace
