#include "playback/title_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "playback/now_playing_text.h"

namespace {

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
    std::uint32_t index = 3;
    std::uint32_t count = 8;
    std::u16string gain = u"-6.2 dB";

    TitleFields fields() const {
        auto span = [](const std::u16string& s) {
            return TextSpan<std::uint16_t>{reinterpret_cast<const std::uint16_t*>(s.data()),
                                           s.size()};
        };
        return {span(artist), span(title), span(album), span(year), span(file),
                track,        length_ms,   index,       count,      span(gain)};
    }
};

std::string format(const std::string& text, const Track& track = {}, std::size_t room = 512) {
    const std::u16string f = u16(text);
    std::vector<std::uint16_t> out(room, 0xABCD);
    const std::size_t length =
        format_title(out.data(), room, {reinterpret_cast<const std::uint16_t*>(f.data()), f.size()},
                     track.fields());
    EXPECT_LT(length, room);
    EXPECT_EQ(out[length], 0);
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length));
}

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
    Track bare;
    bare.artist = u"";
    bare.album = u"  ";
    bare.year = std::u16string(2, u'\0');
    bare.track = 0;
    bare.length_ms = 0;
    bare.gain = u"";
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
        // Unclosed: to the end.
        {"%title%[ - %album%", "Harbour Lights - Tides", "Harbour Lights"},
        {"[[[%album%", "Tides", ""},
        // A "]" without its "[" is text.
        {"a]b[%year%]", "a]b1998", "a]b"},
        {"[%artist%%%]", "Lena Marsh%", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.format), c.full) << c.format;
        EXPECT_EQ(format(c.format, bare), c.bare) << c.format;
    }
}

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
    Track t;
    t.track = 4294967295u;
    t.index = 0;
    t.count = 1;
    EXPECT_EQ(format("%track% %index%/%count%", t), "4294967295 1/1");
}

TEST(TitleFormat, CutsAtTheRoomAndRewindsPastIt) {
    Track t;
    t.title = u16(std::string(100, 't'));
    EXPECT_EQ(format("%title%%title%", t, 150), std::string(149, 't'));
    // A hidden part that overran the room gives its room back.
    t.album = u"";
    EXPECT_EQ(format("[%title%%title%%album%]end", t, 150), "end");
    EXPECT_EQ(format("x", t, 1), "");
}

TEST(TitleFormat, DeepNestingStaysBounded) {
    const std::string deep = std::string(title_format_depth + 10, '[') + "%title%" +
                             std::string(title_format_depth + 10, ']');
    EXPECT_EQ(format(deep), std::string(10, '[') + "Harbour Lights" + std::string(10, ']'));
}

TEST(NowPlayingLine, Utf8WithCrLf) {
    struct Case {
        std::u16string units;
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
        {u"\u007F\u0080", "\x7F\xC2\x80\r\n"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80\r\n"},
        {u"\uFFFF\U00010000", "\xEF\xBF\xBF\xF0\x90\x80\x80\r\n"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<char> out(now_playing_bytes(c.units.size()));
        const std::size_t length = now_playing_line(
            reinterpret_cast<const std::uint16_t*>(c.units.data()), c.units.size(), out.data());
        EXPECT_EQ(std::string(out.data(), length), c.bytes);
    }
}

} // namespace
