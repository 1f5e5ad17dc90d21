/*
 * Checks the texts made for a playing track: titles built from a format such as "[%artist% -
 * ]%title%", the words that report mistakes in a format, and the line and failure messages of the
 * now-playing file. Small helpers turn test strings into 16-bit units, call the code with a buffer
 * of known size and hand back a std::string to compare. Track supplies the field values, and a
 * test changes just the ones it is about. The title rules come first, then the format check, which
 * has to agree with them, and then the now-playing line.
 */
#include "playback/title_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "playback/now_playing_text.h"

namespace {

// Widens char by char, so it is right for ASCII only; bytes above 0x7F would not become the
// characters they encode.
std::u16string u16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Owns the texts that TitleFields points at.
struct Track {
    std::u16string artist = u"Lena Marsh";
    std::u16string title = u"Harbour Lights";
    std::u16string album = u"Tides";
    std::u16string year = u"1998";
    std::u16string file = u"03 harbour lights";
    std::uint32_t track = 3;
    std::uint32_t length_ms = 245000;
    // Counts from 0 while %index% shows it from 1, so this track is 4 of 8.
    std::uint32_t index = 3;
    std::uint32_t count = 8;
    std::u16string gain = u"-6.2 dB";

    // The spans point into this object's strings, so the Track has to outlive the use of the
    // result. The values are listed in the order of TitleFields' members, and several neighbours
    // share a type, so a swap would compile.
    TitleFields fields() const {
        auto span = [](const std::u16string& s) {
            return TextSpan<std::uint16_t>{reinterpret_cast<const std::uint16_t*>(s.data()),
                                           s.size()};
        };
        return {span(artist), span(title), span(album), span(year), span(file),
                track,        length_ms,   index,       count,      span(gain)};
    }
};

// Formats into a buffer of room units and checks that the result is terminated within it. A Track
// made by the default argument lives until the caller's full expression ends, which covers the
// call. The result is narrowed to char, so fields have to be ASCII.
std::string format(const std::string& text, const Track& track = {}, std::size_t room = 512) {
    const std::u16string f = u16(text);
    // The filler is not zero, so the terminator checked below must have been written by
    // format_title.
    std::vector<std::uint16_t> out(room, 0xABCD);
    const std::size_t length =
        format_title(out.data(), room, {reinterpret_cast<const std::uint16_t*>(f.data()), f.size()},
                     track.fields());
    EXPECT_LT(length, room);
    EXPECT_EQ(out[length], 0);
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length));
}

// Field names match in any letter case, and the brackets around an optional part do not appear in
// the title.
TEST(TitleFormat, Examples) {
    struct Case {
        const char* format;
        const char* title;
    } cases[] = {
        {"[%artist% - ]%title%", "Lena Marsh - Harbour Lights"},
        {"%title%[ (%artist%)]", "Harbour Lights (Lena Marsh)"},
        {"%track%. %title% [%length%]", "3. Harbour Lights 4:05"},
        {"[%album% ][(%year%) ]%title%", "Tides (1998) Harbour Lights"},
        {"%index%/%count% %title%", "4/8 Harbour Lights"},
        {"%title%[ (%GAIN%)]", "Harbour Lights (-6.2 dB)"},
        {"%ARTIST%|%Title%|%aLbUm%|%FILE%", "Lena Marsh|Harbour Lights|Tides|03 harbour lights"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.format), c.title) << c.format;
}

// "%%" gives one percent sign, and a "%" that starts neither that nor a known field is text. Only
// that sign is used up, so the next one can still open a field: in "%nope%title%" the "%nope" is
// typed out and "%title%" is then read as a field. Pairs go from the left, so "%%%title%" is "%"
// and then the title.
TEST(TitleFormat, PercentSigns) {
    struct Case {
        const char* format;
        const char* title;
    } cases[] = {
        {"50% off %title%", "50% off Harbour Lights"},
        {"100%%", "100%"},
        {"%%title%%", "%title%"},
        {"%%%title%", "%Harbour Lights"},
        {"%nope%title%", "%nopeHarbour Lights"},
        {"%title", "%title"},
        {"%", "%"},
        {"%%%", "%%"},
        {"%title%%", "Harbour Lights%"},
        {"%titles%", "%titles%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.format), c.title) << c.format;
}

TEST(TitleFormat, OptionalParts) {
    // A track with a title but nothing else to show. Spaces alone and zero units alone count as
    // empty, as do a track number and a length of 0.
    Track bare;
    bare.artist = u"";
    bare.album = u"  ";
    bare.year = std::u16string(2, u'\0');
    bare.track = 0;
    bare.length_ms = 0;
    bare.gain = u"";
    // A closed part shows only if its own fields all hold something; one without fields always
    // shows. Hiding an inner part does not hide the outer, but hiding the outer takes the inner
    // with it: "[[%title%] %album%]!" without an album is just "!". In an unclosed part even a
    // blank album is typed out, which is why two more spaces end "Harbour Lights -   ".
    struct Case {
        const char* format;
        const char* full;
        const char* bare;
    } cases[] = {
        {"[%artist% - ]%title%", "Lena Marsh - Harbour Lights", "Harbour Lights"},
        {"[%album% ][(%year%) ]%title%", "Tides (1998) Harbour Lights", "Harbour Lights"},
        {"%title%[ %length%][ #%track%]", "Harbour Lights 4:05 #3", "Harbour Lights"},
        {"%title%[ %gain%]", "Harbour Lights -6.2 dB", "Harbour Lights"},
        {"[no fields]", "no fields", "no fields"},
        {"[]x", "x", "x"},
        // A part looks at its own fields only; a hidden inner part is left out.
        {"[%title%[ (%album%)]]", "Harbour Lights (Tides)", "Harbour Lights"},
        {"[[%title%] %album%]!", "Harbour Lights Tides!", "!"},
        {"[%artist%[ %title%]] end", "Lena Marsh Harbour Lights end", " end"},
        // Unclosed: the part shows whatever its fields hold.
        {"%title%[ - %album%", "Harbour Lights - Tides", "Harbour Lights -   "},
        {"[%artist% - %title%", "Lena Marsh - Harbour Lights", " - Harbour Lights"},
        {"[[[%album%", "Tides", "  "},
        {"[[%artist%] - %title%", "Lena Marsh - Harbour Lights", " - Harbour Lights"},
        // A "]" without its "[" is text.
        {"a]b[%year%]", "a]b1998", "a]b"},
        {"[%artist%%%]", "Lena Marsh%", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.format), c.full) << c.format;
        EXPECT_EQ(format(c.format, bare), c.bare) << c.format;
    }
}

// A blank title is replaced by the file's name before the optional part is judged, so "[%title%]"
// is hidden only when both are empty.
TEST(TitleFormat, TitleFallsBackToTheFile) {
    Track untagged;
    untagged.artist = u"";
    untagged.title = u"   ";
    EXPECT_EQ(format("[%artist% - ]%title%", untagged), "03 harbour lights");
    untagged.artist = u"Artist";
    EXPECT_EQ(format("[%artist% - ]%title%", untagged), "Artist - 03 harbour lights");
    untagged.file = u"";
    EXPECT_EQ(format("[%title%]|", untagged), "|");
}

// A length of 0 means unknown and gives no text, while 999 ms is a known length that rounds down
// to "0:00". Hours appear from 3600000 ms on, and only then are the minutes padded to two digits.
TEST(TitleFormat, Numbers) {
    struct Case {
        std::uint32_t length_ms;
        const char* length;
    } lengths[] = {
        {0, ""},
        {999, "0:00"},
        {1000, "0:01"},
        {59999, "0:59"},
        {60000, "1:00"},
        {245000, "4:05"},
        {3599999, "59:59"},
        {3600000, "1:00:00"},
        {36061000, "10:01:01"},
        {0xFFFFFFFF, "1193:02:47"},
    };
    for (const Case& c : lengths) {
        Track t;
        t.length_ms = c.length_ms;
        EXPECT_EQ(format("%length%", t), c.length) << c.length_ms;
    }
    // The largest track number has to print as unsigned, and index 0 of 1 shows as "1/1".
    Track t;
    t.track = 4294967295u;
    t.index = 0;
    t.count = 1;
    EXPECT_EQ(format("%track% %index%/%count%", t), "4294967295 1/1");
}

TEST(TitleFormat, CutsAtTheRoomAndRewindsPastIt) {
    Track t;
    t.title = u16(std::string(100, 't'));
    // Two titles make 200 characters. A room of 150 keeps 149 of them and the terminator.
    EXPECT_EQ(format("%title%%title%", t, 150), std::string(149, 't'));
    // A hidden part that overran the room gives its room back.
    t.album = u"";
    // The part writes past the room before the empty album at its end hides it. Output has to go
    // back to where the part began, or "end" would find no space left.
    EXPECT_EQ(format("[%title%%title%%album%]end", t, 150), "end");
    // A room of 1 holds just the terminator.
    EXPECT_EQ(format("x", t, 1), "");
}

TEST(TitleFormat, DeepNestingStaysBounded) {
    // Only title_format_depth parts can be open at once, so the ten "[" beyond that are text. The
    // first closing brackets then use up the open parts, and the last ten are text as well.
    const std::string deep = std::string(title_format_depth + 10, '[') + "%title%" +
                             std::string(title_format_depth + 10, ']');
    EXPECT_EQ(format(deep), std::string(10, '[') + "Harbour Lights" + std::string(10, ']'));
}

// The README's examples, for a track with every field and without each.
TEST(TitleFormat, ReadmeExamplesWithAndWithoutEachField) {
    const char* examples[] = {
        "%title%[ (%artist%)]",
        "[%track%. ]%title%[ %length%]",
        "[%album% ][(%year%) ]%title%",
    };
    // titles runs parallel to examples, so a format added there needs a title in each case and a
    // larger array. The changes are plain function pointers, which takes lambdas without captures.
    struct Case {
        const char* what;
        void (*change)(Track& t);
        const char* titles[3];
    } cases[] = {
        {"every field",
         [](Track&) {},
         {"Harbour Lights (Lena Marsh)", "3. Harbour Lights 4:05", "Tides (1998) Harbour Lights"}},
        {"no artist",
         [](Track& t) { t.artist = u""; },
         {"Harbour Lights", "3. Harbour Lights 4:05", "Tides (1998) Harbour Lights"}},
        {"no title",
         [](Track& t) { t.title = u""; },
         {"03 harbour lights (Lena Marsh)", "3. 03 harbour lights 4:05",
          "Tides (1998) 03 harbour lights"}},
        {"no album",
         [](Track& t) { t.album = u""; },
         {"Harbour Lights (Lena Marsh)", "3. Harbour Lights 4:05", "(1998) Harbour Lights"}},
        {"no year",
         [](Track& t) { t.year = u""; },
         {"Harbour Lights (Lena Marsh)", "3. Harbour Lights 4:05", "Tides Harbour Lights"}},
        {"no track number",
         [](Track& t) { t.track = 0; },
         {"Harbour Lights (Lena Marsh)", "Harbour Lights 4:05", "Tides (1998) Harbour Lights"}},
        {"no length",
         [](Track& t) { t.length_ms = 0; },
         {"Harbour Lights (Lena Marsh)", "3. Harbour Lights", "Tides (1998) Harbour Lights"}},
        {"untagged",
         [](Track& t) {
             // Assigns from right to left, so all four texts end up empty.
             t.artist = t.title = t.album = t.year = u"";
             t.track = 0;
         },
         {"03 harbour lights", "03 harbour lights 4:05", "03 harbour lights"}},
    };
    for (const Case& c : cases) {
        // Each case starts from a full track, so one change does not carry into the next.
        Track track;
        c.change(track);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(format(examples[i], track), c.titles[i]) << examples[i] << ", " << c.what;
    }
}

// The log's words for a format, in the order they come.
std::vector<std::string> problems_of(const std::string& text) {
    const std::u16string f = u16(text);
    const TitleFormatCheck check =
        check_title_format({reinterpret_cast<const std::uint16_t*>(f.data()), f.size()});
    std::vector<std::string> words;
    char line[200];
    // Problems are asked for by number from 0, and a returned length of 0 means there are no more.
    for (unsigned i = 0; describe_title_format_check(check, i, line, sizeof line) > 0; ++i)
        words.push_back(line);
    return words;
}

// Each kind of problem is told once, in the order unknown field, unclosed part, stray bracket, no
// field at all. Unknown names share one line: the first is quoted as typed, and the rest are
// counted with repeats, so "%titel% %artst% %foo% %artst%" gives "and 3 more". A suggestion
// follows only when a field's name is close. Text such as "%50%" or "%a b%" is not taken for a
// name and is not reported.
TEST(TitleFormat, CheckSaysWhatIsWrongOnce) {
    const std::string unclosed = "Title format: a \"[\" has no \"]\", so its part always shows";
    const std::string stray = "Title format: a \"]\" has no \"[\", so it shows as typed";
    const std::string no_field =
        "Title format: no field such as %title%, so every track shows the same text";
    const struct {
        const char* format;
        std::vector<std::string> words;
    } cases[] = {
        {"[%artist% - ]%title%", {}},
        {"%title%[ (%artist%)]", {}},
        {"[%track%. ]%title%[ %length%]", {}},
        {"50% off %title%", {}},
        {"100%% %count%", {}},
        {"%artst% - %title%",
         {"Title format: %artst% is not a field and shows as typed (did you mean %artist%?)"}},
        {"%TITEL%",
         {"Title format: %TITEL% is not a field and shows as typed (did you mean %title%?)",
          no_field}},
        {"%titel% %artst% %foo% %artst%",
         {"Title format: %titel% and 3 more are not fields and show as typed (did you mean "
          "%title%?)",
          no_field}},
        {"%nope%title%", {"Title format: %nope% is not a field and shows as typed"}},
        {"%x%", {"Title format: %x% is not a field and shows as typed", no_field}},
        {"%%", {no_field}},
        {"%% %50% %a b% %title", {no_field}},
        {"Now playing", {no_field}},
        {"[%artist% - %title%", {unclosed}},
        {"[[%artist%] - %title%", {unclosed}},
        {"%title%]", {stray}},
        {"]%title%[", {unclosed, stray}},
        {"%artst%] [x", {"Title format: %artst% is not a field and shows as typed (did you mean "
                         "%artist%?)",
                         unclosed, stray, no_field}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(problems_of(c.format), c.words) << c.format;

    // A name too long to be a field's is text.
    EXPECT_EQ(problems_of("%" + std::string(title_field_name_most, 'a') + "% %title%").size(), 1u);
    // A single letter past the longest field name turns the warning off. The %title% in both
    // formats keeps the message about missing fields out of the count.
    EXPECT_EQ(problems_of("%" + std::string(title_field_name_most + 1, 'a') + "% %title%").size(),
              0u);
    // Deep nesting past what the title keeps track of is text, as it shows.
    EXPECT_EQ(problems_of(std::string(title_format_depth + 10, '[') + "%title%" +
                          std::string(title_format_depth + 10, ']')),
              std::vector<std::string>{stray});
}

// The buffer has just the room that now_playing_line_room asks for, so this also checks that
// estimate. The line has no terminator to rely on and is taken by its length.
std::string now_playing(const std::u16string& units) {
    std::vector<char> out(now_playing_line_room(units.size()));
    const std::size_t length =
        now_playing_line(reinterpret_cast<const std::uint16_t*>(units.data()), units.size(),
                         out.data());
    EXPECT_LE(length, out.size());
    return std::string(out.data(), length);
}

TEST(NowPlayingLine, Utf8WithCrLf) {
    // The units are given as std::u16string because they may hold zeros and lone surrogates. Zeros
    // are dropped from the line, and each lone surrogate becomes U+FFFD, the bytes EF BF BD.
    struct Case {
        std::u16string units;
        // An expected "a" after a byte escape stands in a literal of its own, since a hex escape
        // would take it in as one more digit. The one-byte form is tried up to U+007E and the
        // two-byte form from U+00A0, because the control characters between them become spaces.
        std::string bytes;
    } cases[] = {
        {u"", "\r\n"},
        {u"Café ~ Kino", "Caf\xC3\xA9 ~ Kino\r\n"},
        {u"Кино", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE\r\n"},
        {u"\u20AC\U0001F600", "\xE2\x82\xAC\xF0\x9F\x98\x80\r\n"},
        {std::u16string(1, u'\xD800') + u"a" + std::u16string(1, u'\xDC00'), "\xEF\xBF\xBD"
                                                                             "a"
                                                                             "\xEF\xBF\xBD\r\n"},
        {std::u16string(u"a\0b", 3), "ab\r\n"},
        // Each end of the one-, two-, three- and four-byte forms.
        {u"\u007E\u00A0", "\x7E\xC2\xA0\r\n"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80\r\n"},
        {u"\uFFFF\U00010000", "\xEF\xBF\xBF\xF0\x90\x80\x80\r\n"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(now_playing(c.units), c.bytes);
}

// A tag's line ends and other control characters would break the one line a
// stream overlay reads.
TEST(NowPlayingLine, ControlCharactersAreSpaces) {
    // Each control character gives one space and runs are not merged, so CR LF leaves two. U+2028
    // and U+2029 are not control codes but break lines too, and are treated alike.
    EXPECT_EQ(now_playing(u"Lena\r\nMarsh\t-\x01Harbour\x7F\x85Lights\u2028\u2029!"),
              "Lena  Marsh - Harbour  Lights  !\r\n");
    // U+00A0 is the first character after the control range and stays a no-break space instead of
    // turning into a plain one.
    EXPECT_EQ(now_playing(u"\u00A0\u00E9"), "\xC2\xA0\xC3\xA9\r\n");
}

// The limit is 1000 units, not bytes. A longer title is cut back to the end of the last whole word
// and gets "..." on top of the limit; one of exactly 1000 is left whole.
TEST(NowPlayingLine, OnlyALongTitleIsCutAtAWord) {
    // 124 times "Harbour " is 992 units, which leaves 8 before the limit. "Lights" then ends at
    // 998 and "Lights!!" exactly at 1000, so the cases can place a space just before or just after
    // the cut.
    const std::u16string words = [] {
        std::u16string text;
        while (text.size() < 990)
            text += u"Harbour ";
        return text; // 992 units, a space last
    }();
    // The cases below are built around this length, so a change to the text stops the test here.
    ASSERT_EQ(words.size(), 992u);
    const std::string words_bytes(words.begin(), words.end());
    const std::string a1000(1000, 'a');
    std::string euros1000;
    for (int i = 0; i < 1000; ++i)
        euros1000 += "\xE2\x82\xAC";
    // With no space to cut at, the cut falls at 1000 units; leading spaces do not count as one, as
    // cutting there would leave no title. A pair is never split: after 999 letters it would take
    // units 1000 and 1001, so it goes whole, while after 998 it just fits.
    const struct {
        const char* what;
        std::u16string units;
        std::string line;
    } cases[] = {
        {"1,000 units whole", std::u16string(1000, u'a'), a1000 + "\r\n"},
        {"zero units do not count", std::u16string(1000, u'a') + std::u16string(5, u'\0'),
         a1000 + "\r\n"},
        {"at the last space", words + u"Lights and more", words_bytes + "Lights...\r\n"},
        {"the spaces before it dropped", words + u"Lights   more",
         words_bytes + "Lights...\r\n"},
        {"a word that ends at the limit stays", words + u"Lights!! more",
         words_bytes + "Lights!!...\r\n"},
        {"a line end from a tag is a space to cut at", words + u"Lights\r\nmore words",
         words_bytes + "Lights...\r\n"},
        {"one long word", std::u16string(1500, u'a'), a1000 + "...\r\n"},
        {"three bytes a unit fill the room", std::u16string(1500, u'\u20AC'),
         euros1000 + "...\r\n"},
        {"spaces before one long word", u"  " + std::u16string(1500, u'a'),
         "  " + std::string(998, 'a') + "...\r\n"},
        {"a pair at the limit stays whole", std::u16string(999, u'a') + u"\U0001F600b",
         std::string(999, 'a') + "...\r\n"},
        {"a pair within the limit", std::u16string(998, u'a') + u"\U0001F600b",
         std::string(998, 'a') + "\xF0\x9F\x98\x80...\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(now_playing(c.units), c.line) << c.what;
}

// Why the file could not be written, from what the binding finds at the
// path and its folder and what the system said, with the log's words.
TEST(NowPlayingFailures, EachCauseByWhatStandsThereAndWhatTheSystemSaid) {
    using K = PathKind;
    using F = NowPlayingFailure;
    // The kinds of path and folder decide first, whatever the error number says. A denied access
    // to an existing file is ambiguous, so probe_error, the result of trying to open it, settles
    // it: 0 or a sharing violation means that another program holds the file, and denied again
    // means real lack of access. With no file there yet, denied is taken at its word.
    const struct {
        const char* what;
        PathKind path, folder;
        bool short_write;
        unsigned long error, probe_error;
        NowPlayingFailure failure;
        // True for causes that can clear up by themselves, such as a file held by another program;
        // false for a wrong folder or path and for a short write.
        bool may_pass;
        const char* words; // after "Now playing: C:\S\np.txt cannot be written"
    } cases[] = {
        {"no folder", K::missing, K::missing, false, 3, 0, F::folder_missing, false,
         ": the folder C:\\S does not exist"},
        {"a file for the folder", K::missing, K::file, false, 3, 0, F::folder_is_file, false,
         ": C:\\S is a file, not a folder"},
        {"a folder for the file", K::folder, K::folder, false, error_access_denied, 0,
         F::path_is_folder, false, ": it is a folder"},
        {"held without sharing", K::file, K::folder, false, error_sharing_violation, 0, F::held,
         true, ": another program holds the file"},
        {"a locked range", K::file, K::folder, false, error_lock_violation, 0, F::held, true,
         ": another program holds the file"},
        {"denied, but it opens", K::file, K::folder, false, error_access_denied, 0, F::held, true,
         ": another program holds the file"},
        {"denied, held alone", K::file, K::folder, false, error_access_denied,
         error_sharing_violation, F::held, true, ": another program holds the file"},
        {"denied, and it does not open", K::file, K::folder, false, error_access_denied,
         error_access_denied, F::access_denied, true, ": access is denied"},
        {"denied, no file yet", K::missing, K::folder, false, error_access_denied, 0,
         F::access_denied, true, ": access is denied"},
        {"short", K::file, K::folder, true, 0, 0, F::short_write, false,
         ": the disk took only part of it (is it full?)"},
        {"anything else", K::file, K::folder, false, 1117, 0, F::other, true, " (error 1117)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NowPlayingFailure failure =
            now_playing_failure(c.path, c.folder, c.short_write, c.error, c.probe_error);
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(may_pass(failure), c.may_pass);
        char words[200];
        // The error number appears in the words only for the unclassified cause; the others are
        // told in plain language.
        describe_now_playing_failure(failure, "C:\\S\\np.txt", "C:\\S", c.error, words,
                                     sizeof words);
        EXPECT_EQ(std::string(words),
                  std::string("Now playing: C:\\S\\np.txt cannot be written") + c.words);
    }
}

} // namespace
