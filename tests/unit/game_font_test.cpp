#include "playback/game_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Map = void (*)(const std::uint16_t*, std::size_t, std::uint16_t (&)[title_units], bool);

// The text before out's zero unit; checks that there is one and that every
// unit after it is zero too.
std::u16string text_of(const std::uint16_t (&out)[title_units]) {
    for (std::size_t i = 0; i < title_units; ++i) {
        if (out[i] == 0) {
            for (std::size_t j = i; j < title_units; ++j)
                EXPECT_EQ(out[j], 0) << "unit " << j;
            return std::u16string(out, out + i);
        }
    }
    ADD_FAILURE() << "no zero unit";
    return {};
}

// The input sits in a buffer of exactly its size, so that reading past count
// shows up under ASan.
std::u16string run(Map map, const std::u16string& text, bool dots) {
    const std::vector<std::uint16_t> units(text.begin(), text.end());
    std::uint16_t out[title_units];
    std::memset(out, 0xAB, sizeof out);
    map(units.data(), units.size(), out, dots);
    return text_of(out);
}

std::u16string game(const std::u16string& text, bool dots = false) {
    return run(map_to_game_font, text, dots);
}

std::u16string unicode(const std::u16string& text, bool dots = false) {
    return run(fit_unicode_title, text, dots);
}

bool drawable(char16_t unit) {
    return (unit >= 0x20 && unit <= 0x7D && unit != '_') || unit == 95 ||
           (unit >= 128 && unit <= 177);
}

// Every unit is one the font draws, and its cell 95 stands only for º.
void expect_drawable(const std::u16string& input, const std::u16string& output, std::uint32_t c) {
    const bool has_ordinal = input.find(u'\u00BA') != std::u16string::npos;
    for (char16_t unit : output) {
        EXPECT_TRUE(drawable(unit)) << "code " << unsigned(unit) << " for U+" << std::hex << c;
        if (unit == 95)
            EXPECT_TRUE(has_ordinal) << "cell 95 for U+" << std::hex << c;
    }
}

struct Case {
    const char16_t* input;
    const char16_t* expected;
};

void expect_mapped(const Case* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(game(cases[i].input), cases[i].expected) << "case " << i;
}

} // namespace

TEST(GameFont, MapsTitlesToTheGameCodes) {
    const Case cases[] = {
        {u"Zo\u00EB Adler - Caf\u00E9 Noir", u"Zo\u00A0 Adler - Caf\u009E Noir"},
        {u"\u00C5ngstr\u00F6m", u"Angstr\u00A8m"},
        {u"Don\u2019t Stop", u"Don't Stop"},
        {u"Wave ~ Sound", u"Wave - Sound"},
        {u"\u041A\u0438\u043D\u043E - \u0413\u0440\u0443\u043F\u043F\u0430 "
         u"\u043A\u0440\u043E\u0432\u0438",
         u"Kino - Gruppa krovi"},
        {u"\u0391\u03B8\u03AE\u03BD\u03B1", u"Athina"},
        {u"01_intro.mp3", u"01 intro.mp3"},
    };
    expect_mapped(cases, std::size(cases));
}

TEST(GameFont, KeepsAsciiAndReplacesMarkupAndControls) {
    const Case cases[] = {
        {u" !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^`az{|}", u" !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^`az{|}"},
        {u"~n~a_b", u"-n-a b"},
        {u"a\tb\x01\x1F", u"a b  "},
        {u"\x7F\u0080\u009F", u"???"},
    };
    expect_mapped(cases, std::size(cases));
}

TEST(GameFont, AccentedLettersWithAGlyphTakeTheGameCodes) {
    std::u16string expected;
    for (char16_t code = 128; code <= 177; ++code)
        expected += code;
    expected += char16_t(95);
    EXPECT_EQ(game(u"\u00C0\u00C1\u00C2\u00C4\u00C6\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE"
                   u"\u00CF\u00D2\u00D3\u00D4\u00D6\u00D9\u00DA\u00DB\u00DC\u00DF\u00E0\u00E1\u00E2"
                   u"\u00E4\u00E6\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF\u00F2\u00F3"
                   u"\u00F4\u00F6\u00F9\u00FA\u00FB\u00FC\u00D1\u00F1\u00BF\u00A1\u00B4\u00BA"),
              expected);
}

TEST(GameFont, OtherLatinLettersShowTheirBaseLetter) {
    const Case cases[] = {
        // Latin-1 without a glyph.
        {u"\u00C3\u00C5\u00D0\u00D5\u00D8\u00DD\u00DE\u00E3\u00E5\u00F0\u00F5\u00F8\u00FD\u00FE"
         u"\u00FF",
         u"AADOOYThaadooythy"},
        // Extended-A and -B, with and without a decomposition.
        {u"\u0142\u010D\u0159\u015F\u0151\u0110\u0111\u0126\u0127\u0166\u0167\u0141\u0131",
         u"lcrsoDdHhTtLi"},
        {u"\u0152uvre \u0153il \u01C4\u01C5\u01C6 \u0132\u0133 \u017F",
         u"OEuvre oeil DZDzdz IJij s"},
        {u"\u0138\u0192", u"??"},
        // The letter shows with the first mark of its decomposition that the
        // font has: Ǟ is A, diaeresis, macron; ệ is e, dot below, circumflex;
        // ắ is a, breve, acute; ǻ is a, ring, acute.
        {u"\u01DE\u1EC7\u1EAF\u01D6\u01FB", u"\u0083\u009F\u0098\u00AC\u0098"},
        {u"Vi\u1EC7t Nam \u1E9E", u"Vi\u009Ft Nam \u0096"},
    };
    expect_mapped(cases, std::size(cases));
}

TEST(GameFont, MapsPunctuationAndSpaces) {
    const Case cases[] = {
        {u"\u2018\u2019\u201A\u2032\u201C\u201D\u201E\u2033", u"''''\"\"\"\""},
        {u"\u2010\u2012\u2013\u2014\u2212", u"-----"},
        {u"Wait\u2026", u"Wait..."},
        {u"a\u00A0b\u2000c\u200Ad\u202Fe\u205Ff\u3000g", u"a b c d e f g"},
        {u"2\u00D73 \u00B7 \u2022", u"2x3 . ."},
        // Invisible format characters show as nothing.
        {u"\uFEFFa\u200Bb\u00ADc\u202Ed", u"abcd"},
        // Full-width ASCII, with the same markup rules.
        {u"\uFF21\uFF42\uFF5E\uFF3F", u"Ab- "},
    };
    expect_mapped(cases, std::size(cases));
}

TEST(GameFont, SpellsCyrillicInLatinLetters) {
    const Case cases[] = {
        {u"\u0430\u0431\u0432\u0433\u0434\u0435\u0451\u0436\u0437\u0438\u0439\u043A\u043B\u043C"
         u"\u043D\u043E\u043F\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448\u0449\u044A"
         u"\u044B\u044C\u044D\u044E\u044F",
         u"abvgdeyozhziyklmnoprstufkhtschshshchyeyuya"},
        {u"\u0454\u0456\u0457\u0491\u045E", u"yeiyigw"},
        {u"\u0429\u0443\u043A\u0430 \u0416\u0430\u0440 \u0401\u0436 \u042A\u0425",
         u"Shchuka Zhar Yozh Kh"},
        // A letter with a mark is its base letter.
        {u"\u0453\u045D\u0403\u04C2", u"giGzh"},
    };
    expect_mapped(cases, std::size(cases));
}

TEST(GameFont, SpellsGreekInLatinLetters) {
    const Case cases[] = {
        {u"\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7\u03B8\u03B9\u03BA\u03BB\u03BC\u03BD\u03BE"
         u"\u03BF\u03C0\u03C1\u03C3\u03C2\u03C4\u03C5\u03C6\u03C7\u03C8\u03C9",
         u"avgdezithiklmnxoprsstyfchpso"},
        {u"\u0398\u03AD\u03BC\u03B1 \u03A8\u03C5\u03C7\u03AE \u03A7\u03AC\u03BF\u03C2",
         u"Thema Psychi Chaos"},
        {u"\u1F00\u1F0C\u1FF7\u1FE5\u03CA\u0390", u"aAorii"},
        // ου is ou in any letter case, the accent on the upsilon or none.
        {u"\u03A0\u03B1\u03C0\u03B1\u03BA\u03C9\u03BD\u03C3\u03C4\u03B1\u03BD\u03C4\u03AF"
         u"\u03BD\u03BF\u03C5 \u039F\u03A5\u03A1\u039F \u039F\u03C5 \u03BF\u03CD \u039F\u038E "
         u"\u03BF\u1F50 \u03BF\u03C5\u0301",
         u"Papakonstantinou OURO Ou ou OU ou ou"},
        // Read apart: the accent on the omicron, a diaeresis on the upsilon,
        // composed or as a mark; and an upsilon after any other letter.
        {u"\u03CC\u03C5 \u039C\u03C5 \u03BF\u0301\u03C5 \u03BF\u03CB \u03BF\u03C5\u0308 "
         u"\u03BF\u03C5\u0301\u0308 \u03BF\u03B0 \u1F40\u03C5 \u03BF \u03C5",
         u"oy My oy oy oy oy oy oy o y"},
    };
    expect_mapped(cases, std::size(cases));
}

TEST(GameFont, OtherCharactersShowAsAQuestionMark) {
    const Case cases[] = {
        {u"\u20AC5 \u4E2D\u6587", u"?5 ??"},
        // A surrogate pair is one character.
        {u"a\U0001F3B5b", u"a?b"},
        // Unpaired surrogates, the high one last in the text.
        {u"a\xDC00\xD800\x62\xD800", u"a??b?"},
    };
    expect_mapped(cases, std::size(cases));
}

TEST(GameFont, CombiningMarksComposeWhereTheGameHasTheLetter) {
    const Case cases[] = {
        {u"Cafe\u0301", u"Caf\u009E"},
        {u"A\u0300E\u0301I\u0302O\u0308u\u0300", u"\u0080\u0087\u008C\u0091\u00A9"},
        {u"C\u0327c\u0327N\u0303n\u0303", u"\u0085\u009C\u00AD\u00AE"},
        // No glyph for the composed letter: the mark goes.
        {u"\u00C5\u0300a\u0303x\u0301", u"Aax"},
        // One mark composes; a mark the font lacks lets the next one try.
        {u"e\u0301\u0308", u"\u009E"},
        {u"e\u0323\u0301", u"\u009E"},
        {u"e\u200B\u0301", u"e"},
        // The letter as written counts, not what it became.
        {u"\u00E9\u0301\u0435\u0308\u00EB\u0301", u"\u009Ee\u00A0"},
        {u"\u0301a \u2019\u0301", u"a '"},
    };
    expect_mapped(cases, std::size(cases));
}

TEST(GameFont, StopsAtTheZeroUnitOrCount) {
    const std::uint16_t units[] = {'a', 'b', 0, 'c', 'd'};
    std::uint16_t out[title_units];
    map_to_game_font(units, 5, out);
    EXPECT_EQ(text_of(out), u"ab");
    map_to_game_font(units, 1, out);
    EXPECT_EQ(text_of(out), u"a");
    map_to_game_font(units, 0, out);
    EXPECT_EQ(text_of(out), u"");
}

TEST(GameFont, CutsAt89UnitsNeverInsideASpelledOutLetter) {
    const std::u16string a87(87, u'a');
    const struct {
        std::u16string input, expected;
    } cases[] = {
        {std::u16string(100, u'x'), std::u16string(89, u'x')},
        {std::u16string(85, u'a') + u"\u0429b", std::u16string(85, u'a') + u"Shch"},
        // Shch does not fit; the b after it would, but goes too.
        {std::u16string(86, u'a') + u"\u0429b", std::u16string(86, u'a')},
        {a87 + u"\u2026", a87},
        {a87 + u"\u00DE", a87 + u"Th"},
        {a87 + u"b\u0152", a87 + u"b"},
        // A mark still composes with the last letter that fits.
        {a87 + u"ee\u0301", a87 + u"e\u009E"},
        {a87 + u"eee\u0301", a87 + u"ee"},
        {a87 + u"\U0001F3B5\U0001F3B5\U0001F3B5", a87 + u"??"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(game(test.input), test.expected) << "input of " << test.input.size();
}

TEST(GameFont, EveryUnitAloneMapsToDrawableCodes) {
    for (std::uint32_t c = 1; c <= 0xFFFF; ++c) {
        const std::u16string input(1, char16_t(c));
        const std::u16string output = game(input);
        expect_drawable(input, output, c);
        EXPECT_LE(output.size(), 4u) << std::hex << c;
        if (c >= 0x300 && c <= 0x36F)
            EXPECT_EQ(output, u"") << std::hex << c;
        if (c >= 0xD800 && c <= 0xDFFF)
            EXPECT_EQ(output, u"?") << std::hex << c;
        if (HasFailure())
            return;
    }
}

// Each unit repeated past the buffer: whole copies of its mapping, as many as
// fit; then after an "e" and before a combining acute.
TEST(GameFont, EveryUnitInSequenceFitsWhole) {
    for (std::uint32_t c = 1; c <= 0xFFFF; ++c) {
        const std::u16string one = game(std::u16string(1, char16_t(c)));
        const std::u16string repeated(96, char16_t(c));
        std::u16string expected;
        if (!one.empty() && !(c >= 0x300 && c <= 0x36F)) {
            while (expected.size() + one.size() <= title_units - 1)
                expected += one;
        }
        EXPECT_EQ(game(repeated), expected) << std::hex << c;
        const std::u16string between = u"e" + std::u16string(1, char16_t(c)) + u"\u0301";
        expect_drawable(between, game(between), c);
        if (HasFailure())
            return;
    }
}

TEST(GameFont, EverySurrogatePairIsOneQuestionMark) {
    for (char16_t high = 0xD800; high <= 0xDBFF; ++high)
        ASSERT_EQ(game({high, 0xDC00, 'a'}), u"?a") << std::hex << unsigned(high);
    for (char16_t low = 0xDC00; low <= 0xDFFF; ++low)
        ASSERT_EQ(game({0xDBFF, low, 'a'}), u"?a") << std::hex << unsigned(low);
    EXPECT_EQ(game({0xDC00, 0xD800}), u"??");
}

TEST(GameFont, UnicodeTitleKeepsUnitsButMarkup) {
    EXPECT_EQ(unicode(u"~r~Caf\u00E9 \u041A\u0438\u043D\u043E \U0001F3B5_"),
              u"-r-Caf\u00E9 \u041A\u0438\u043D\u043E \U0001F3B5_");
    const std::u16string a88(88, u'a');
    EXPECT_EQ(unicode(a88 + u"~~"), a88 + u"-");
    // The pair that would straddle the cut goes whole.
    EXPECT_EQ(unicode(a88 + u"\U0001F3B5"), a88);
    EXPECT_EQ(unicode(std::u16string(87, u'a') + u"\U0001F3B5"),
              std::u16string(87, u'a') + u"\U0001F3B5");
}

TEST(GameFont, UnicodeTitleChangesNoOtherUnit) {
    for (std::uint32_t c = 1; c <= 0xFFFF; ++c) {
        const std::u16string input(1, char16_t(c));
        ASSERT_EQ(unicode(input), c == '~' ? u"-" : input) << std::hex << c;
    }
}

namespace {

// A long title ends in "..." after its last space within 86 units, counted in
// the game's font, or after 86 units; what fits is left alone.
TEST(GameFont, DotsEndALongTitleAtAWord) {
    const std::u16string words = u"Lena Marsh - The Twelve Incredibly Long Winding Roads Down To "
                                 u"The Harbour Lights Twelve Inch Mix";
    const std::u16string at_word =
        u"Lena Marsh - The Twelve Incredibly Long Winding Roads Down To The Harbour Lights...";
    ASSERT_GT(words.size(), 89u);
    EXPECT_EQ(game(words, true), at_word);
    EXPECT_EQ(unicode(words, true), at_word);
    EXPECT_EQ(game(words, false), words.substr(0, 89));

    // Fits in 89: kept whole, with or without dots.
    EXPECT_EQ(game(std::u16string(89, 'a'), true), std::u16string(89, 'a'));
    EXPECT_EQ(unicode(std::u16string(89, 'a'), true), std::u16string(89, 'a'));
    // No space: 86 units and the dots.
    EXPECT_EQ(game(std::u16string(120, 'a'), true), std::u16string(86, 'a') + u"...");
    EXPECT_EQ(unicode(std::u16string(120, 'a'), true), std::u16string(86, 'a') + u"...");
    // Spaces only at the start leave nothing before them: the 86-unit cut.
    EXPECT_EQ(game(u"  " + std::u16string(120, 'a'), true),
              u"  " + std::u16string(84, 'a') + u"...");
    // A run of spaces goes with the last one.
    EXPECT_EQ(game(std::u16string(40, 'a') + u"   " + std::u16string(60, 'b'), true),
              std::u16string(40, 'a') + u"...");
    // A space at unit 86 is past the first 86.
    EXPECT_EQ(game(std::u16string(86, 'a') + u" bbbbbbbbbb", true),
              std::u16string(86, 'a') + u"...");
    // Counted after the mapping: 30 "Щ" are 120 units in the font, and the cut
    // at 86 never splits a "Shch".
    EXPECT_EQ(game(std::u16string(30, u'Щ'), true), [] {
        std::u16string s;
        for (int i = 0; i < 21; ++i)
            s += u"Shch";
        return s + u"...";
    }());
    // 88 "é" and a decomposed one (a letter and its mark) are 89 units: no cut.
    EXPECT_EQ(game(std::u16string(88, u'é') + u"e\u0301", true), std::u16string(89, u'\u009E'));
    // A surrogate pair is never split by the Unicode cut.
    const std::u16string pairs =
        std::u16string(85, 'a') + u"\U0001F600\U0001F600" + std::u16string(10, 'a');
    EXPECT_EQ(unicode(pairs, true), std::u16string(85, 'a') + u"...");
}

} // namespace
