// The folder walk over random trees: names of any length and script, short
// names or none, hidden folders, links back up or across, folders that
// cannot be opened, identities told by the listing, found at the open or
// not known. Every entry handed over fits the game's buffer, once,
// every folder opened is closed, the first left out stay in walk order as
// whole UTF-8, and the game's records match the entries they came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "catalogue/folder_walk.h"
#include "catalogue/walk_log_text.h"
#include "tests/support/fake_folders.h"
#include "tests/support/latin1.h"

namespace {

// Hands out the input from front to back, and gives 0 once it has run out. Callers therefore never
// test for the end, and the same input always builds the same tree.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t take() {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
};

// Decimal digits are ASCII, so each char can be widened to one UTF-16 unit as it is.
std::u16string number(std::size_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// A name unique in its folder, by the node number n.
std::u16string make_name(Bytes& in, std::size_t n, bool folder) {
    static const char16_t letters[] = {u'a', u'Z', u' ', u'.', u'\u00E9', u'\u0414', u'\u6771'};
    static const char16_t* const extensions[] = {u".mp3",  u".MP3", u".wav", u".lnk", u".LNK",
                                                 u".flac", u".jpg", u"",     u"."};
    std::u16string name;
    // A first byte divisible by 64 gives a length of 40 to 295, any other gives 0 to 11. On spent
    // input take() returns 0, so the name becomes 40 times 'a' before its number.
    const std::size_t length = in.take() % 64 == 0 ? in.take() + 40 : in.take() % 12;
    for (std::size_t i = 0; i < length; ++i)
        name += letters[in.take() % (sizeof letters / sizeof *letters)];
    // '#' is not among the letters and an extension adds no digits, so the number after it keeps
    // two nodes from sharing a name.
    name += u"#" + number(n);
    if (!folder)
        name += extensions[in.take() % (sizeof extensions / sizeof *extensions)];
    return name;
}

bool valid_utf8(const char* s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p != 0) {
        // A lone continuation byte, 0x80 to 0xBF, matches no lead pattern and gives -1.
        int follow = *p < 0x80             ? 0
                     : (*p & 0xE0) == 0xC0 ? 1
                     : (*p & 0xF0) == 0xE0 ? 2
                     : (*p & 0xF8) == 0xF0 ? 3
                                           : -1;
        if (follow < 0)
            return false;
        ++p;
        for (int i = 0; i < follow; ++i, ++p) {
            // The ending zero fails this test too, so a sequence cut short is refused before the
            // loop can step past the end.
            if ((*p & 0xC0) != 0x80)
                return false;
        }
    }
    return true;
}

void check_line(void*, const char* line) {
    if (std::strlen(line) >= walk_line_room || !valid_utf8(line))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    // A quarter of the values of the first byte give a long folder path, 200 to 263, which brings
    // entries near walk_path_most; the others give 0 to 39.
    const std::size_t folder_length = in.take() % 4 == 0 ? 200 + in.take() % 64 : in.take() % 40;
    const bool subfolders = (in.take() & 1) != 0;

    FakeFolders tree;
    // The path is a stack whose last element receives new entries; the root is never popped, so
    // back() is valid. The other list keeps every folder and link made, as targets for later
    // links.
    std::vector<int> path = {FakeFolders::root};
    std::vector<int> folders = {FakeFolders::root};
    for (int ops = 0; in.size > 0 && ops < 400; ++ops) {
        const std::uint8_t op = in.take();
        const int here = path.back();
        const std::size_t n = static_cast<std::size_t>(ops);
        // The low three bits of op choose the action and the upper ones the details. With op 0xF3
        // and n 5, a hidden folder is made with the short name "S~5.LNK".
        const std::u16string short_name =
            (op & 0x10) != 0 ? u"S~" + number(n) + ((op & 0x20) != 0 ? u".LNK" : u".MP3") : u"";
        const std::uint32_t attributes = (op & 0xC0) == 0xC0   ? entry_hidden
                                         : (op & 0xC0) == 0x80 ? entry_system
                                                               : 0;
        switch (op % 8) {
        case 0:
        case 1:
        case 2:
            tree.file(here, make_name(in, n, false), short_name, attributes);
            break;
        case 3: {
            const int f = tree.folder(here, make_name(in, n, true), short_name, attributes);
            folders.push_back(f);
            // At 24 levels a new folder is still created and can be linked to, but building stays
            // in its parent.
            if (path.size() < 24)
                path.push_back(f);
            break;
        }
        case 4:
            if (path.size() > 1)
                path.pop_back();
            break;
        case 5:
            // The root is in the list from the start, so the modulo never divides by zero. A
            // target may be a folder on the current path, which makes a loop.
            folders.push_back(
                tree.link(here, make_name(in, n, true), folders[in.take() % folders.size()]));
            break;
        case 6:
            tree[here].opens_left = in.take() % 3;
            tree[here].rewind_fails = (op & 0x20) != 0;
            break;
        case 7:
            if ((op & 0x20) != 0)
                tree[here].listed = false;
            else
                tree[here].identity_known = false;
            break;
        }
    }

    auto* walk = static_cast<Walk*>(std::malloc(sizeof(Walk)));
    auto* findings = static_cast<WalkFindings*>(std::malloc(sizeof(WalkFindings)));
    HandedList list = {};
    walk_start(*walk, {tree.source(), utf16_to_latin1, folder_length, subfolders}, findings, &list);
    std::vector<std::string> names;
    std::vector<bool> is_folder;
    std::set<std::string> seen;
    WalkItem item;
    while (walk_next(*walk, item)) {
        // The insert fails on a name already handed over. With subfolders on, folders must be
        // walked into and never handed over themselves.
        if (std::strlen(item.name) != item.name_length ||
            folder_length + item.name_length > walk_path_most || !seen.insert(item.name).second ||
            (subfolders && (item.attributes & entry_folder) != 0) || tree.open_most > 17)
            std::abort();
        // The text is copied because item is filled again by the next call. The position in names
        // is the walk index that e.index is compared with later.
        names.push_back(item.name);
        is_folder.push_back((item.attributes & entry_folder) != 0);
    }
    if (tree.open_now != 0 || findings->handed != names.size() || list.count != names.size())
        std::abort();
    // The entries named as left out: valid UTF-8, in the walk's order.
    const auto check_named = [&] {
        for (int i = 0; i < findings->named_count; ++i) {
            if (!valid_utf8(findings->named[i].path) ||
                (i > 0 && findings->named[i - 1].order > findings->named[i].order))
                std::abort();
        }
    };
    check_named();

    // The game keeps every third entry.
    std::uint32_t dropped = 0;
    HandedCursor cursor = handed_cursor(list);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i % 3 != 0) {
            // Only files count as dropped, not folders. Of five files, 0 and 3 are kept, so
            // dropped ends at 3.
            dropped += !is_folder[i];
            continue;
        }
        HandedEntry e;
        if (!match_record(cursor, names[i].c_str(), *findings, latin1_to_utf16, e) ||
            e.index != i || names[i] != e.name)
            std::abort();
    }
    // Entries after the last kept one, such as 4 of five, are passed by no later match_record
    // call. They are already in dropped, so this must run before the totals are compared.
    match_rest(cursor, *findings, latin1_to_utf16);
    if (findings->left_out[static_cast<int>(LeftOut::not_a_track)] != dropped)
        std::abort();
    // Matching changes the findings as well, so the named entries are checked a second time.
    check_named();
    describe_walk(*findings, 0, check_line, nullptr);
    handed_free(list);
    // The finished walk's storage is used again here, so it is freed only after this count, which
    // must also leave no folder open.
    if (!subfolders) {
        count_files_below(*walk, {tree.source(), utf16_to_latin1, folder_length, false}, *findings);
        if (tree.open_now != 0)
            std::abort();
    }
    std::free(findings);
    std::free(walk);
    return 0;
}
