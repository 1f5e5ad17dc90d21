/*
 * Builds small folder trees in memory, walks them for playable files and checks what is handed
 * over, what is left out and why, and how the fake's folders were opened and closed. Walked runs
 * one walk to its end as it is constructed, so a tree needs its files, flags and failures set
 * before that. It keeps the findings and the handed list of the walk. The matching tests pass that
 * list to match_all, which holds the game's records against it in order and adds the entries
 * without a record to the same findings.
 */
#include "catalogue/folder_walk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_folders.h"
#include "tests/support/latin1.h"

namespace {

using Names = std::vector<std::string>;

// A copy of one WalkItem. The loop in Walked fills the same item again on each call, so both names
// are copied into strings of their own; payload stays a pointer and is compared by address with
// the fake's entry.
struct Handed {
    std::string name;
    std::u16string long_name;
    bool shortened;
    const void* payload;
};

// One walk over a fake tree, kept whole for the checks.
struct Walked {
    // A unique_ptr cannot be copied and the declared destructor rules out an implicit move, so a
    // Walked stays where it was built and its list is freed once.
    std::unique_ptr<Walk> walk = std::make_unique<Walk>();
    WalkFindings findings;
    HandedList list = {};
    std::vector<Handed> handed;

    // folder_length is what the MP3 folder's own path adds to the length of a joined path. The
    // default of 10 leaves short names far from the limit.
    Walked(FakeFolders& tree, bool subfolders, std::size_t folder_length = 10) {
        const WalkInput input = {tree.source(), utf16_to_latin1, folder_length, subfolders};
        walk_start(*walk, input, &findings, &list);
        WalkItem item;
        while (walk_next(*walk, item)) {
            // Measures the name up to its terminating zero, so a wrong name_length or a zero
            // inside the name shows here.
            EXPECT_EQ(std::string(item.name).size(), item.name_length);
            handed.push_back({item.name,
                              std::u16string(reinterpret_cast<const char16_t*>(item.long_name),
                                             item.long_length),
                              item.shortened, item.payload});
        }
        // Checked for every walk made through Walked, so the tests of failing folders, links and
        // depth prove the closing too.
        EXPECT_EQ(tree.open_now, 0) << "every folder is closed at the end";
        EXPECT_EQ(findings.handed, handed.size());
        EXPECT_EQ(list.count, handed.size());
    }
    ~Walked() { handed_free(list); }

    Names names() const {
        Names out;
        for (const Handed& h : handed)
            out.push_back(h.name);
        return out;
    }
    std::uint32_t count(LeftOut reason) const {
        return findings.left_out[static_cast<int>(reason)];
    }
    // The named left out, as "path: reason number".
    Names named() const {
        // The list can be shorter than the counts in left_out: it has limited room, and files left
        // out for their format are counted without being named.
        Names out;
        for (int i = 0; i < findings.named_count; ++i)
            out.push_back(std::string(findings.named[i].path) + ": " +
                          std::to_string(static_cast<int>(findings.named[i].reason)));
        return out;
    }
};

// The extensions counted, as "FLAC 2", in the order they came.
Names kinds(const FormatCounts& counts) {
    Names out;
    for (int i = 0; i < counts.kind_count; ++i)
        out.push_back(std::string(counts.kinds[i].extension) + " " +
                      std::to_string(counts.kinds[i].count));
    return out;
}

// Spells an expected entry just as Walked::named does, so that whole lists can be compared, order
// included. The two have to change together.
std::string named(const std::string& path, LeftOut reason) {
    return path + ": " + std::to_string(static_cast<int>(reason));
}

TEST(FolderWalk, FilesOfEachFolderThenEachSubfolderWholeInTheSourcesOrder) {
    FakeFolders tree;
    tree.file(tree.root, u"b.mp3");
    const int x = tree.folder(tree.root, u"X");
    tree.file(tree.root, u"a.txt");
    const int z = tree.folder(tree.root, u"Z");
    tree.file(x, u"x2.mp3");
    const int y = tree.folder(x, u"Y");
    tree.file(x, u"x1.mp3");
    const int song = tree.file(y, u"y.mp3");
    tree.file(z, u"z.mp3");
    tree.folder(z, u"Empty");

    // The root's own files come first although X stands between them in the listing. Then X is
    // finished, with Y inside it, before Z begins.
    const Walked run(tree, true);
    EXPECT_EQ(run.names(),
              (Names{"b.mp3", "a.txt", "X\\x2.mp3", "X\\x1.mp3", "X\\Y\\y.mp3", "Z\\z.mp3"}));
    EXPECT_EQ(run.findings.folders_walked, 5u);
    EXPECT_EQ(run.handed[4].long_name, u"y.mp3");
    EXPECT_FALSE(run.handed[4].shortened);
    EXPECT_EQ(run.handed[4].payload, &tree[song]);
    EXPECT_EQ(tree.opened,
              (std::vector<std::u16string>{u"", u"X\\", u"X\\Y\\", u"Z\\", u"Z\\Empty\\"}));
    // The root, X and Z have subfolders and are read a second time; Y and Empty have none, which
    // makes 3.
    EXPECT_EQ(tree.rewinds, 3) << "a folder is read again for its subfolders when it has any";
    EXPECT_EQ(tree.open_most, 3);
}

TEST(FolderWalk, BelowTheMp3FolderOnlyPlayableFilesThatAreNotHiddenTheRestCountedByExtension) {
    FakeFolders tree;
    tree.file(tree.root, u"top.flac");
    tree.file(tree.root, u"._top.mp3", u"", entry_hidden);
    tree.folder(tree.root, u"$RECYCLE.BIN", u"", entry_hidden | entry_system);
    const int a = tree.folder(tree.root, u"A");
    for (const char16_t* name :
         {u"Song.MP3", u"Take.Wav", u"Link.LNK", u"cover.jpg", u"a.flac", u"b.FLAC", u"README",
          u"x.", u".DS_Store", u"a.mp3.part", u"long.abcdefghijklmnop", u"Live.m4a", u"demo.OGG",
          u"album.m3u", u"desktop.ini", u"a.flac.jpg"})
        tree.file(a, name);
    tree.file(a, u"._Song.mp3", u"", entry_hidden);
    tree.file(a, u"Sys.mp3", u"", entry_system);
    const int hidden = tree.folder(a, u"Hidden", u"", entry_hidden);
    tree.file(hidden, u"h.mp3");

    const Walked run(tree, true);
    // In the MP3 folder itself every file, as the game has it; a shortcut
    // below it is named so that the game takes it for one.
    EXPECT_EQ(run.names(),
              (Names{"top.flac", "._top.mp3", "A\\Song.MP3", "A\\Take.Wav", "A\\Link.lnk"}));
    EXPECT_EQ(run.findings.folders_walked, 2u);
    // Sixteen names are tried in A and three are handed over, which leaves 13: four audio formats,
    // eight in the kept kinds of other_files and one in its others. The hidden and system files
    // are in none of these.
    EXPECT_EQ(run.count(LeftOut::format), 13u);
    // Audio formats, which a player may convert, apart from the other files.
    EXPECT_EQ(kinds(run.findings.audio_formats), (Names{"FLAC 2", "M4A 1", "OGG 1"}));
    EXPECT_EQ(run.findings.audio_formats.others, 0u);
    // The last dot decides: a.mp3.part counts as PART and a.flac.jpg as JPG. README has no dot and
    // x. has nothing after it, so both count as (none).
    EXPECT_EQ(kinds(run.findings.other_files),
              (Names{"JPG 2", "(none) 2", "DS_STORE 1", "PART 1", "M3U 1", "INI 1"}));
    EXPECT_EQ(run.findings.other_files.others, 1u) << "an extension too long to keep";
    EXPECT_EQ(run.findings.named_count, 0) << "formats are told by their extensions";
}

// A drive mounted from the Unix side under Wine gives Windows' own folders
// no attribute: their names tell them, in any letter case, and only the
// whole name.
TEST(FolderWalk, WindowsOwnFoldersAreSkippedByNameWithoutTheirAttributes) {
    const struct {
        const char16_t* name;
        bool walked;
    } cases[] = {
        {u"$RECYCLE.BIN", false},
        {u"$Recycle.Bin", false},
        {u"System Volume Information", false},
        {u"system volume information", false},
        {u"RECYCLER", false},
        {u"Recycler", false},
        {u"RECYCLER2", true},
        {u"Recycled", true},
        {u"$RECYCLE.BIN.old", true},
        {u"System Volume", true},
    };
    for (const auto& c : cases) {
        const std::u16string name = c.name;
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        FakeFolders tree;
        const int folder = tree.folder(tree.root, name);
        tree.file(folder, u"a.mp3");
        const Walked run(tree, true);
        EXPECT_EQ(run.handed.size(), c.walked ? 1u : 0u);
        EXPECT_EQ(tree.opened.size(), c.walked ? 2u : 1u) << "a skipped folder is not opened";
        EXPECT_EQ(run.findings.named_count, 0) << "nor named as left out";

        // The count of files below has to skip the same folders as the walk, although its input
        // has subfolders off.
        WalkFindings findings = {};
        const auto scratch = std::make_unique<Walk>();
        count_files_below(*scratch, {tree.source(), utf16_to_latin1, 10, false}, findings);
        EXPECT_EQ(findings.files_below, c.walked ? 1u : 0u);
    }
}

TEST(FolderWalk, ExtensionsPastTheKeptKindsAreCountedTogether) {
    FakeFolders tree;
    const int a = tree.folder(tree.root, u"A");
    // Two files each for .xa, .xb and so on. The last kept kind is XL, the twelfth letter, so 12
    // kinds are kept, and the two files each of .xm and .xn make the 4 in others.
    for (int i = 0; i < format_kinds_most + 2; ++i) {
        const std::u16string name = u"f.x" + std::u16string(1, static_cast<char16_t>('a' + i));
        tree.file(a, name);
        tree.file(a, name);
    }
    // Files of other kinds never crowd out an audio format.
    tree.file(a, u"f.ape");
    const Walked run(tree, true);
    const FormatCounts& other = run.findings.other_files;
    EXPECT_EQ(other.kind_count, format_kinds_most);
    EXPECT_STREQ(other.kinds[format_kinds_most - 1].extension, "XL");
    EXPECT_EQ(other.kinds[format_kinds_most - 1].count, 2u);
    EXPECT_EQ(other.others, 4u);
    EXPECT_EQ(kinds(run.findings.audio_formats), (Names{"APE 1"}));
}

TEST(FolderWalk, NamesTheCodePageCannotSpellBecomeTheirShortNames) {
    FakeFolders tree;
    tree.file(tree.root, u"東京.mp3", u"TOKYO~1.MP3");
    tree.file(tree.root, u"Café.mp3", u"CAFE~1.MP3");
    tree.file(tree.root, u"Кино.mp3");
    const int album = tree.folder(tree.root, u"Альбом", u"ALBUM~1");
    tree.file(album, u"01 Song.mp3", u"01SONG~1.MP3");
    tree.file(album, u"Песня.mp3", u"PESNYA~1.MP3");
    tree.file(album, u"Ярлык.lnk", u"YARLYK~1.LNK");
    tree.file(album, u"Трек.mp3");
    const int bare = tree.folder(tree.root, u"Без");
    tree.file(bare, u"x.mp3");

    // Each part of a path is judged by itself. Café.mp3 keeps its long name although it has a
    // short one, because Latin-1 spells é as the byte E9.
    const Walked run(tree, true);
    EXPECT_EQ(run.names(), (Names{"TOKYO~1.MP3", "Caf\xE9.mp3", "ALBUM~1\\01 Song.mp3",
                                  "ALBUM~1\\PESNYA~1.MP3", "ALBUM~1\\YARLYK~1.lnk"}));
    EXPECT_TRUE(run.handed[0].shortened);
    EXPECT_EQ(run.handed[0].long_name, u"東京.mp3");
    EXPECT_FALSE(run.handed[2].shortened) << "only the folder's part is short";
    EXPECT_EQ(run.handed[2].long_name, u"01 Song.mp3");
    // Кино.mp3, Трек.mp3 and the folder Без. The x.mp3 inside Без adds nothing, since the walk
    // does not enter the folder. The named paths use the long names, unlike the handed ones.
    EXPECT_EQ(run.count(LeftOut::no_short_name), 3u);
    EXPECT_EQ(run.named(), (Names{named("Кино.mp3", LeftOut::no_short_name),
                                  named("Альбом\\Трек.mp3", LeftOut::no_short_name),
                                  named("Без\\", LeftOut::no_short_name)}));
    // The folder is opened by the names the game gets.
    EXPECT_EQ(tree.opened[1], u"ALBUM~1\\");
}

TEST(FolderWalk, FilesOfTheSixteenthLevelAreListedAndAFolderBelowItIsNotOpened) {
    FakeFolders tree;
    int parent = tree.root;
    std::string path;
    Names expected;
    for (int level = 1; level <= walk_depth_most + 1; ++level) {
        const std::string name = "L" + std::to_string(level);
        parent = tree.folder(parent, std::u16string(name.begin(), name.end()));
        tree.file(parent, u"f.mp3");
        path += name + "\\";
        if (level <= walk_depth_most)
            expected.push_back(path + "f.mp3");
    }
    const Walked run(tree, true);
    EXPECT_EQ(run.names(), expected);
    // The MP3 folder and levels 1 to 16 make 17, and at the bottom they are open together.
    EXPECT_EQ(run.findings.folders_walked, 17u);
    EXPECT_EQ(run.count(LeftOut::too_deep), 1u);
    EXPECT_EQ(run.named(), (Names{named(path, LeftOut::too_deep)}));
    EXPECT_EQ(tree.open_most, walk_depth_most + 1);
}

// Each folder by the identity its listing tells, or else by the one its
// open finds; a link's entry tells the link's own, which the walk must not
// take for its target's.
TEST(FolderWalk, AFolderReachedAgainIsWalkedOnceALinkToANewOneIsWalkedThroughIt) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        FakeFolders tree;
        const int a = tree.folder(tree.root, u"A");
        const int b = tree.folder(tree.root, u"B");
        tree.file(a, u"a.mp3");
        tree.link(a, u"Up", tree.root);
        tree.link(a, u"ToB", b);
        tree.file(b, u"b.mp3");
        tree[a].listed = listed;
        tree[b].listed = listed;

        const Walked run(tree, true);
        EXPECT_EQ(run.names(), (Names{"A\\a.mp3", "A\\ToB\\b.mp3"}));
        EXPECT_EQ(run.count(LeftOut::reached_twice), 2u);
        EXPECT_EQ(run.named(), (Names{named("A\\Up\\", LeftOut::reached_twice),
                                      named("B\\", LeftOut::reached_twice)}));
        EXPECT_EQ(run.findings.folders_walked, 3u);
        // The MP3 folder and the two links, and the folders not listed.
        EXPECT_EQ(tree.identity_asks, listed ? 3 : 5);
    }
}

TEST(FolderWalk, AFolderTheSourceCannotTellIsWalkedUnlessALinkLeadsToIt) {
    FakeFolders tree;
    const int a = tree.folder(tree.root, u"A");
    tree[a].identity_known = false;
    tree.file(a, u"a.mp3");
    tree.link(a, u"Again", a);
    tree.link(tree.root, u"ToA", a);

    // Without an identity there is nothing to compare. A plain folder is still walked, or its
    // files would be lost, but a link may lead back into a folder that is already open, as Again
    // does here, so it is refused.
    const Walked run(tree, true);
    EXPECT_EQ(run.names(), (Names{"A\\a.mp3"}));
    EXPECT_EQ(run.named(), (Names{named("A\\Again\\", LeftOut::folder_not_opened),
                                  named("ToA\\", LeftOut::folder_not_opened)}));
}

std::u16string letters(std::size_t count, char16_t c = u'n') {
    return std::u16string(count, c);
}

TEST(FolderWalk, AJoinedPathOfAtMost259CharactersIsHandedOverEitherWay) {
    constexpr std::size_t folder = 200;
    for (const bool subfolders : {true, false}) {
        SCOPED_TRACE(subfolders);
        FakeFolders tree;
        tree.file(tree.root, letters(55) + u".mp3");
        tree.file(tree.root, letters(56) + u".mp3");
        const int f = tree.folder(tree.root, u"F");
        tree.file(f, letters(53) + u".mp3");
        tree.file(f, letters(54) + u".mp3");
        // A folder is opened while a name of one character still fits in it.
        const int deep = tree.folder(tree.root, letters(57, u'd'));
        // The folder's 57 letters and a separator reach 258, so x ends at 259 and is looked at,
        // while y.mp3 would end at 263.
        tree.file(deep, u"x");
        tree.file(deep, u"y.mp3");
        // 58 letters and a separator reach 259 and leave no room for even one character, so this
        // folder is named itself instead of its files.
        tree.folder(tree.root, letters(58, u'e'));

        const Walked run(tree, subfolders, folder);
        if (subfolders) {
            EXPECT_EQ(run.names(), (Names{std::string(55, 'n') + ".mp3",
                                          "F\\" + std::string(53, 'n') + ".mp3"}));
            EXPECT_EQ(run.count(LeftOut::path_too_long), 4u);
            EXPECT_EQ(run.named(),
                      (Names{named(std::string(56, 'n') + ".mp3", LeftOut::path_too_long),
                             named("F\\" + std::string(54, 'n') + ".mp3", LeftOut::path_too_long),
                             named(std::string(57, 'd') + "\\y.mp3", LeftOut::path_too_long),
                             named(std::string(58, 'e') + "\\", LeftOut::path_too_long)}));
            EXPECT_EQ(run.count(LeftOut::format), 1u) << "the x in the deep folder was looked at";
        } else {
            // With subfolders off a folder's name is an entry without a separator, so both long
            // folder names fit and only the file that reaches 260 is left out.
            EXPECT_EQ(run.names(), (Names{".", "..", std::string(55, 'n') + ".mp3", "F",
                                          std::string(57, 'd'), std::string(58, 'e')}));
            EXPECT_EQ(run.count(LeftOut::path_too_long), 1u);
        }
    }
}

TEST(FolderWalk, AFolderThatCannotBeOpenedIsCountedAndTheWalkGoesOn) {
    FakeFolders tree;
    const int locked = tree.folder(tree.root, u"Locked");
    tree.file(locked, u"l.mp3");
    tree[locked].opens_left = 0;
    // Read for its files, then not again for its subfolders.
    const int flaky = tree.folder(tree.root, u"Flaky");
    tree.file(flaky, u"f.mp3");
    const int inner = tree.folder(flaky, u"Inner");
    tree.file(inner, u"i.mp3");
    // The first reading hands over f.mp3. The failed second one hides Inner, so Flaky is named as
    // not opened although one of its files is in the list.
    tree[flaky].rewind_fails = true;
    const int open = tree.folder(tree.root, u"Open");
    tree.file(open, u"o.mp3");

    const Walked run(tree, true);
    EXPECT_EQ(run.names(), (Names{"Flaky\\f.mp3", "Open\\o.mp3"}));
    EXPECT_EQ(run.count(LeftOut::folder_not_opened), 2u);
    EXPECT_EQ(run.named(), (Names{named("Locked\\", LeftOut::folder_not_opened),
                                  named("Flaky\\", LeftOut::folder_not_opened)}));
    // This flag is for the MP3 folder itself; a folder below it that fails only adds to the count
    // and the names.
    EXPECT_FALSE(run.findings.folder_not_opened);
}

TEST(FolderWalk, AnMp3FolderThatCannotBeOpenedEndsTheWalkAtOnce) {
    FakeFolders tree;
    tree.file(tree.root, u"a.mp3");
    tree[tree.root].opens_left = 0;
    const Walked run(tree, true);
    EXPECT_TRUE(run.handed.empty());
    // The flag tells this case from an MP3 folder that is merely empty, as nothing is handed over
    // in either.
    EXPECT_TRUE(run.findings.folder_not_opened);
    EXPECT_EQ(run.findings.folders_walked, 0u);
}

TEST(FolderWalk, WithSubfoldersOffEveryEntryOfTheFolderAsTheSystemGivesItButSpellable) {
    FakeFolders tree;
    tree.file(tree.root, u"b.mp3");
    const int x = tree.folder(tree.root, u"X");
    tree.file(tree.root, u"東京.mp3", u"TOKYO~1.MP3");
    tree.file(tree.root, u"Кино.mp3");
    tree.file(tree.root, u"Link.LNK");
    tree.file(tree.root, u"._b.mp3", u"", entry_hidden);
    tree.file(x, u"x.mp3");
    tree.file(x, u"x.ogg");
    const int y = tree.folder(x, u"Y");
    tree.file(y, u"y.wav");

    const Walked run(tree, false);
    // The dot entries, the folder and the hidden file come through here, and Link.LNK keeps its
    // capitals. Only a name that Latin-1 cannot spell is treated: it becomes its short name, or is
    // left out when it has none.
    EXPECT_EQ(run.names(), (Names{".", "..", "b.mp3", "X", "TOKYO~1.MP3", "Link.LNK", "._b.mp3"}));
    EXPECT_EQ(run.count(LeftOut::no_short_name), 1u);
    EXPECT_EQ(tree.opened, (std::vector<std::u16string>{u""}));
    EXPECT_EQ(run.findings.folders_walked, 1u);

    // The count goes into findings that already hold a finished walk. X\x.mp3 and X\Y\y.wav make
    // 2; x.ogg is not playable, and the files of the MP3 folder itself are not below it.
    WalkFindings findings = run.findings;
    const auto scratch = std::make_unique<Walk>();
    count_files_below(*scratch, {tree.source(), utf16_to_latin1, 10, false}, findings);
    EXPECT_EQ(findings.files_below, 2u);
    EXPECT_EQ(tree.open_now, 0);
}

// The hint of subfolders 0 counts what subfolders 1 would hand over below
// the MP3 folder, by every rule of the walk, not by names alone.
TEST(FolderWalk, TheFilesBelowAreThoseTheWalkWithSubfoldersOnHandsOver) {
    FakeFolders tree;
    tree.file(tree.root, u"top.mp3");
    const int a = tree.folder(tree.root, u"A");
    tree.file(a, u"a.mp3");
    tree.file(a, u"b.WAV");
    tree.file(a, u"c.flac");
    tree.file(a, u"._a.mp3", u"", entry_hidden);
    tree.file(a, u"Кино.mp3");
    tree.file(a, letters(250) + u".mp3");
    tree.file(tree.folder(a, u"Hidden", u"", entry_hidden), u"h.mp3");
    tree.file(tree.folder(a, u"$Recycle.Bin"), u"r.mp3");
    tree.link(a, u"Again", a);
    const int shut = tree.folder(tree.root, u"Shut");
    tree.file(shut, u"s.mp3");
    tree[shut].opens_left = 0;
    int deep = tree.root;
    // Each L is made inside the one before it. The seventeenth is too deep, so 16 of these d.mp3
    // files count.
    for (int level = 1; level <= walk_depth_most + 1; ++level)
        tree.file(deep = tree.folder(deep, u"L"), u"d.mp3");

    const Walked on(tree, true);
    // A separator in the name marks a file below the MP3 folder, which keeps top.mp3 out. The
    // a.mp3, b.WAV and the 16 files of the L folders make 18.
    std::uint32_t below = 0;
    for (const std::string& name : on.names())
        below += name.find('\\') != std::string::npos;
    // Pins the number itself before the comparison, so that two counts that are wrong in the same
    // way cannot pass.
    ASSERT_EQ(below, 2u + walk_depth_most);

    WalkFindings findings = {};
    const auto scratch = std::make_unique<Walk>();
    count_files_below(*scratch, {tree.source(), utf16_to_latin1, 10, false}, findings);
    EXPECT_EQ(findings.files_below, below);
}

TEST(FolderWalk, AWalkStoppedHalfwayClosesItsFolders) {
    FakeFolders tree;
    const int a = tree.folder(tree.root, u"A");
    const int b = tree.folder(a, u"B");
    tree.file(b, u"1.mp3");
    tree.file(b, u"2.mp3");
    const auto walk = std::make_unique<Walk>();
    // The walk has to run with neither findings nor a list to write to.
    walk_start(*walk, {tree.source(), utf16_to_latin1, 10, true}, nullptr, nullptr);
    WalkItem item;
    ASSERT_TRUE(walk_next(*walk, item));
    EXPECT_STREQ(item.name, "A\\B\\1.mp3");
    // The MP3 folder, A and B are all open while B's files are being handed over.
    EXPECT_EQ(tree.open_now, 3);
    walk_stop(*walk);
    EXPECT_EQ(tree.open_now, 0);
    // A second stop has to do no harm, and walk_next has to report the end instead of reading on
    // in folders that are closed.
    walk_stop(*walk);
    EXPECT_FALSE(walk_next(*walk, item));
}

// UTF-8 of the ASCII or Cyrillic text s, for a path as the log names it.
std::string utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Two bytes reach up to U+07FF, enough for Cyrillic. The shift binds tighter than the
            // or: Д is U+0414, which gives 0xC0 | 0x10 = 0xD0 and then 0x80 | 0x14 = 0x94.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(FolderWalk, ANamedPathIsCutAtAWholeCharacterWhenItIsLongerThanItsRoom) {
    FakeFolders tree;
    int parent = tree.root;
    std::u16string path;
    // The short names D1 to D3 keep the joined path short, so the file is left out for its missing
    // short name and not for length. The named path has the long names: three times 201 bytes and
    // 12 for the file make 615.
    for (int level = 1; level <= 3; ++level) {
        const std::u16string name = letters(100, u'Д');
        parent =
            tree.folder(parent, name, u"D" + std::u16string(1, static_cast<char16_t>('0' + level)));
        path += name + u"\\";
    }
    tree.file(parent, u"Кино.mp3");
    const Walked run(tree, true);
    ASSERT_EQ(run.findings.named_count, 1);
    const std::string shown = run.findings.named[0].path;
    const std::string full = utf8(path + u"Кино.mp3");
    ASSERT_LT(shown.size(), named_path_room);
    // The slack of a few bytes covers the terminating zero and a letter of two bytes that no
    // longer fits whole.
    ASSERT_GT(shown.size(), named_path_room - 8);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    const std::size_t kept = shown.size() - 3;
    EXPECT_EQ(shown.substr(0, kept), full.substr(0, kept));
    // full[kept] is the first byte cut off. A UTF-8 byte of the form 10xxxxxx continues a
    // character, so one here would mean that the cut had split a letter.
    EXPECT_NE(static_cast<unsigned char>(full[kept]) & 0xC0, 0x80) << "a whole character";
}

// The game's records for the handed entries of run whose indices are kept.
Names records(const Walked& run, const std::vector<std::size_t>& kept) {
    // The callers give the indices in rising order, so the records come in the order of the walk,
    // as the matching expects.
    Names out;
    for (std::size_t i : kept)
        out.push_back(run.handed[i].name);
    return out;
}

// Matches records against run's handed list; the entries found, a null
// name for none.
std::vector<HandedEntry> match_all(const Walked& run, const Names& records,
                                   WalkFindings& findings) {
    std::vector<HandedEntry> matched;
    // One cursor serves all the records, and entries it passes on the way to a match are counted
    // as not_a_track. match_rest settles those after the last match, so it has to follow the loop.
    HandedCursor cursor = handed_cursor(run.list);
    for (const std::string& name : records) {
        HandedEntry e = {};
        // The name is cleared on failure, so a caller can tell an unmatched record whatever was
        // left in e.
        if (!match_record(cursor, name.c_str(), findings, latin1_to_utf16, e))
            e.name = nullptr;
        matched.push_back(e);
    }
    match_rest(cursor, findings, latin1_to_utf16);
    return matched;
}

TEST(HandedList, EntriesWithoutARecordAreNamedInWalkOrderAmongTheFirstLeftOut) {
    FakeFolders tree;
    for (int i = 0; i < 5; ++i)
        tree.file(tree.root, u"f" + std::u16string(1, static_cast<char16_t>('0' + i)) + u".mp3");
    for (int i = 0; i < 25; ++i) {
        const int d = tree.folder(tree.root, u"D" + letters(1, static_cast<char16_t>('A' + i)));
        tree[d].opens_left = 0;
    }
    Walked run(tree, true);
    ASSERT_EQ(run.findings.named_count, named_left_out_most);
    // DT is the twentieth folder, so the list of names holds 20 and is already full before the
    // matching starts.
    EXPECT_STREQ(run.findings.named[named_left_out_most - 1].path, "DT\\");

    match_all(run, records(run, {0, 2, 4}), run.findings);
    EXPECT_EQ(run.count(LeftOut::not_a_track), 2u);
    EXPECT_EQ(run.count(LeftOut::folder_not_opened), 25u);
    Names expected = {named("f1.mp3", LeftOut::not_a_track), named("f3.mp3", LeftOut::not_a_track)};
    // f1 and f3 take the first two places, because the files of the MP3 folder are walked before
    // its subfolders. That leaves 18 for DA to DR. DS and DT lose their places, but the count of
    // folders stays 25.
    for (char c = 'A'; c < 'A' + named_left_out_most - 2; ++c)
        expected.push_back(named(std::string("D") + c + "\\", LeftOut::folder_not_opened));
    EXPECT_EQ(run.named(), expected);
}

TEST(HandedList, ARecordGetsItsEntryWithTheLongNameOfAShortenedFile) {
    FakeFolders tree;
    tree.file(tree.root, u"a.mp3");
    tree.file(tree.root, u"東京.mp3", u"TOKYO~1.MP3");
    tree.folder(tree.root, u"X");
    tree.file(tree.root, u"c.mp3");
    tree.file(tree.root, u"Кино.mp3", u"KINO~1.MP3");
    Walked run(tree, false);
    ASSERT_EQ(run.names(), (Names{".", "..", "a.mp3", "TOKYO~1.MP3", "X", "c.mp3", "KINO~1.MP3"}));

    const std::vector<HandedEntry> matched = match_all(run, {"TOKYO~1.MP3", "c.mp3"}, run.findings);
    EXPECT_STREQ(matched[0].name, "TOKYO~1.MP3");
    // The index counts all handed entries from 0, the dot entries too: ".", ".." and a.mp3 come
    // before this one.
    EXPECT_EQ(matched[0].index, 3u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(matched[0].long_name),
                             matched[0].long_length),
              u"東京.mp3");
    EXPECT_STREQ(matched[1].name, "c.mp3");
    EXPECT_EQ(matched[1].long_name, nullptr) << "its name is its long name";
    // The dot entries and the folder are no tracks that the game missed.
    EXPECT_EQ(run.count(LeftOut::not_a_track), 2u);
    // a.mp3 was passed on the way to the first record and Кино.mp3 stands after the last one. It
    // is named by its long name, not by the KINO~1.MP3 that was handed over.
    EXPECT_EQ(run.named(), (Names{named("a.mp3", LeftOut::not_a_track),
                                  named("Кино.mp3", LeftOut::not_a_track)}));
}

TEST(HandedList, ARecordThatMatchesNoEntryStopsTheJudgement) {
    FakeFolders tree;
    tree.file(tree.root, u"a.mp3");
    tree.file(tree.root, u"b.mp3");
    tree.file(tree.root, u"c.mp3");
    Walked run(tree, true);
    // b.mp3 is found after passing a.mp3. Once zzz.mp3 matches nothing, it is no longer known
    // where in the list the records stand, so match_rest must not count c.mp3 as missing either.
    const std::vector<HandedEntry> matched =
        match_all(run, {"b.mp3", "zzz.mp3", "c.mp3"}, run.findings);
    EXPECT_STREQ(matched[0].name, "b.mp3");
    EXPECT_EQ(matched[1].name, nullptr);
    EXPECT_EQ(matched[2].name, nullptr) << "c.mp3 is not looked for once the cursor is lost";
    EXPECT_EQ(run.count(LeftOut::not_a_track), 1u) << "only a.mp3, before the stray record";
}

TEST(HandedList, AListOfManyEntriesIsMatchedAcrossItsChunks) {
    FakeFolders tree;
    const int album = tree.folder(tree.root, u"Альбом", u"ALBUM~1");
    constexpr int files = 5000;
    for (int i = 0; i < files; ++i) {
        const std::string n = std::to_string(i);
        tree.file(album, u"Песня " + std::u16string(n.begin(), n.end()) + u".mp3",
                  u"PESNYA~" + std::u16string(n.begin(), n.end()) + u".MP3");
    }
    Walked run(tree, true);
    ASSERT_EQ(run.handed.size(), static_cast<std::size_t>(files));
    // Every second entry keeps its record, so matched and passed entries alternate along the whole
    // list, 2500 of each.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < files; i += 2)
        kept.push_back(i);
    WalkFindings& f = run.findings;
    const std::vector<HandedEntry> matched = match_all(run, records(run, kept), f);
    std::size_t good = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const HandedEntry& e = matched[k];
        // Name, index and long name have to agree together, so a match that landed on a
        // neighbouring entry would not be counted as good.
        good += e.name != nullptr && e.index == kept[k] &&
                std::u16string(reinterpret_cast<const char16_t*>(e.long_name), e.long_length) ==
                    run.handed[kept[k]].long_name;
    }
    EXPECT_EQ(good, kept.size());
    EXPECT_EQ(run.count(LeftOut::not_a_track), static_cast<std::uint32_t>(files / 2));
    // Named by the folders as handed over and the file's long name.
    EXPECT_STREQ(f.named[0].path, "ALBUM~1\\Песня 1.mp3");
}

} // namespace
