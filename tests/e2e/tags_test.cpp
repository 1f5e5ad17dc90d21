// Titles from the tags today's programs write (ID3v2, with "id3v2 1") and
// titles tidied as a music player shows them (with "tidy_titles 1"), over a
// folder with every kind of file.
#include "tests/e2e/playback.h"
#include "tests/support/id3v2_file.h"

#include <map>
#include <ostream>
#include <string>

namespace {

using e2e::current_index;
using e2e::mp3_file;
using e2e::tag_block;
namespace v2 = id3v2_file;

// The frames TIT2 (title) and TPE1 (artist) of a version 3 or 4 tag; an
// empty body leaves its frame out.
std::string tag_of(int version, const std::string& title, const std::string& artist) {
    // The frames go in title first, then artist. With both bodies empty the result is a tag
    // holding no frames.
    std::string frames;
    if (!title.empty())
        frames += v2::frame(version, "TIT2", title);
    if (!artist.empty())
        frames += v2::frame(version, "TPE1", artist);
    return v2::tag(version, frames);
}

void write_folder(const standin::WorkDir& dir) {
    // The trailing blanks matter: without tidy_titles they are drawn as they stand ("Band   - Song
    // "), with it they are trimmed ("Band - Song").
    dir.write_file("MP3\\v1.mp3", mp3_file(tag_block("Song  ", "Band  ")));
    // The title has 37 characters, more than the 30 an ID3v1 field can hold, so drawing it whole
    // shows that it came from the ID3v2 tag.
    dir.write_file("MP3\\v23 long.mp3",
                   tag_of(3, v2::utf16_text(u"A Title Longer Than Thirty Characters"), v2::utf16_text(u"The Artist")) +
                       mp3_file());
    dir.write_file("MP3\\v24 cyrillic.mp3",
                   tag_of(4, v2::utf8_text("Группа крови"), v2::utf8_text("Кино")) + mp3_file());
    // The version 3 tag has no artist, so the two tags must be merged field by field: the title
    // from ID3v2 and the artist from ID3v1 give "Old Band - New Title".
    dir.write_file("MP3\\both.mp3",
                   tag_of(3, v2::utf16_text(u"New Title"), "") + mp3_file(tag_block("Old", "Old Band")));
    dir.write_file("MP3\\title only.mp3", tag_of(3, v2::ansi_text("Lonely"), "") + mp3_file());
    dir.write_file("MP3\\artist only.mp3", tag_of(4, "", v2::utf8_text("Solo")) + mp3_file());
    dir.write_file("MP3\\untagged.mp3", mp3_file());
    // The target lies outside the MP3 folder and is listed only through its shortcut. The list
    // shows the shortcut's name, while the title comes from the target's tag or file name.
    dir.write_file("Music\\linked song.mp3", tag_of(4, v2::utf8_text("Linked"), v2::utf8_text("Target")) + mp3_file());
    dir.add_shortcut("Link.mp3.lnk", "Music\\linked song.mp3");
}

struct TagsCase {
    const char* name;
    const char* settings;
    // The keys are names from the host's list, so the shortcut appears as "Link.mp3.lnk" and not
    // as its target.
    std::map<std::string, std::string> drawn; // by file name, UTF-8 as drawn
};
void PrintTo(const TagsCase& c, std::ostream* os) { *os << c.name; }

// Without id3v2 a file with only an ID3v2 tag is titled by its file name. With it, an absent field
// leaves its side of the dash empty (" - Lonely", "Solo - "). Tidying then drops the dash when the
// artist is missing, and puts the file name, less its extension, where the title is missing ("Solo
// - artist only").
const TagsCase tags_cases[] = {
    {"Id3v1Alone",
     "",
     {{"v1.mp3", "Band   - Song  "},
      {"v23 long.mp3", "v23 long.mp3"},
      {"v24 cyrillic.mp3", "v24 cyrillic.mp3"},
      {"both.mp3", "Old Band - Old"},
      {"title only.mp3", "title only.mp3"},
      {"artist only.mp3", "artist only.mp3"},
      {"untagged.mp3", "untagged.mp3"},
      {"Link.mp3.lnk", "linked song.mp3"}}},
    {"Id3v1Tidy",
     "tidy_titles 1\r\n",
     {{"v1.mp3", "Band - Song"},
      {"v23 long.mp3", "v23 long"},
      {"v24 cyrillic.mp3", "v24 cyrillic"},
      {"both.mp3", "Old Band - Old"},
      {"title only.mp3", "title only"},
      {"artist only.mp3", "artist only"},
      {"untagged.mp3", "untagged"},
      {"Link.mp3.lnk", "linked song"}}},
    {"Id3v2",
     "id3v2 1\r\n",
     {{"v1.mp3", "Band   - Song  "},
      {"v23 long.mp3", "The Artist - A Title Longer Than Thirty Characters"},
      {"v24 cyrillic.mp3", "Kino - Gruppa krovi"},
      {"both.mp3", "Old Band - New Title"},
      {"title only.mp3", " - Lonely"},
      {"artist only.mp3", "Solo - "},
      {"untagged.mp3", "untagged.mp3"},
      {"Link.mp3.lnk", "Target - Linked"}}},
    {"Id3v2Tidy",
     "id3v2 1\r\ntidy_titles 1\r\n",
     {{"v1.mp3", "Band - Song"},
      {"v23 long.mp3", "The Artist - A Title Longer Than Thirty Characters"},
      {"v24 cyrillic.mp3", "Kino - Gruppa krovi"},
      {"both.mp3", "Old Band - New Title"},
      {"title only.mp3", "Lonely"},
      {"artist only.mp3", "Solo - artist only"},
      {"untagged.mp3", "untagged"},
      {"Link.mp3.lnk", "Target - Linked"}}},
};

class Tags : public e2e::Playback, public testing::WithParamInterface<TagsCase> {};

TEST_P(Tags, TitleOfEveryKindOfFile) {
    write_folder(dir_);
    load(GetParam().settings);
    build_list();
    const std::vector<std::string> names = standin::host_list_names();
    // Equal sizes, together with the lookup by at() below, which throws for an unknown name, keep
    // a missing or an extra file from passing unnoticed.
    ASSERT_EQ(names.size(), GetParam().drawn.size());
    for (std::size_t step = 0; step < names.size(); ++step) {
        advance();
        // The expected title is looked up by the index now playing, so the test need not know
        // which track an advance reaches first.
        const std::string& name = names[current_index()];
        const standin::DrawnTitle drawn = standin::drawn_title();
        EXPECT_FALSE(drawn.read_past_end) << name;
        EXPECT_EQ(drawn.text, GetParam().drawn.at(name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, Tags, testing::ValuesIn(tags_cases),
                         [](const testing::TestParamInfo<TagsCase>& info) { return info.param.name; });

using UnicodeTags = e2e::Playback;

TEST_F(UnicodeTags, Id3v2TitlesReachAUnicodeFontWhole) {
    // At 32 characters this is also too long for an ID3v1 field, and its letters must arrive as
    // they are, not in Latin ones as in the cases above.
    const std::u16string title = u"Пісня довша за тридцять символів";
    dir_.write_file("MP3\\a.mp3", tag_of(3, v2::utf16_text(title), v2::utf16_text(u"Гурт")) + mp3_file());
    load("id3v2 1\r\nunicode_titles 1\r\n");
    build_list();
    advance();
    const std::wstring shown = e2e::shown_title();
    // On Windows wchar_t is 16 bits wide, so copying unit by unit turns the shown title into
    // UTF-16 without loss.
    EXPECT_EQ(std::u16string(shown.begin(), shown.end()), u"Гурт - " + title);
}

} // namespace
