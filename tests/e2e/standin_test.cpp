// The stand-in host on its own, without the module: the tests of the module
// are only as good as the host they run in.
#include "host/host.h"
#include "standin/standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Takes its argument by value, so the caller's list keeps its order. It serves checks where the
// order the file system lists names in doesn't matter.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Runs each kind of call site once and reads three things: the logs of the host's routines, the
// registers before and after each call, and the registers that the code behind the site would see.
TEST(Standin, HostCodeRunsAndKeepsTheCalleeSavedRegisters) {
    standin::install();
    standin::WorkDir dir;
    dir.add_track("b.mp3");
    dir.add_track("a.mp3");
    dir.write_file("MP3\\notes.txt", "not a track");

    // The returned record holds the registers before and after the call. It is kept for the loop
    // further down, which checks all three calls the same way.
    const auto frame = standin::call_site(host::frame_call_site);
    EXPECT_EQ(standin::per_frame_log().runs, 1);
    EXPECT_EQ(standin::per_frame_log().seen.ecx, standin::marked_registers.ecx);

    const auto list = standin::call_site(host::list_build_call_site);
    EXPECT_EQ(standin::list_building_log().runs, 1);
    // ecx reaches the routine with the marked value, so nothing between the site and the routine
    // has changed it.
    EXPECT_EQ(standin::list_building_log().seen.ecx, standin::marked_registers.ecx);
    EXPECT_EQ(standin::last_scan_pattern(), "MP3\\*");
    // notes.txt lies in the same folder and is missing here: a file enters the list for its
    // contents, not for being there.
    EXPECT_EQ(sorted(standin::host_list_names()), (std::vector<std::string>{"a.mp3", "b.mp3"}));
    EXPECT_EQ(host::at<std::uint32_t>(host::track_count), 2u);

    const auto advance = standin::call_site(host::advance_site);
    EXPECT_EQ(host::at<std::uint32_t>(host::current_track_index), 1u);

    // ebx, esi, edi and ebp belong to the caller by the x86 calling conventions, and an unchanged
    // esp shows that every push and argument was taken off the stack again.
    for (const auto& call : {frame, list, advance}) {
        EXPECT_EQ(call.after.ebx, call.before.ebx);
        EXPECT_EQ(call.after.esi, call.before.esi);
        EXPECT_EQ(call.after.edi, call.before.edi);
        EXPECT_EQ(call.after.ebp, call.before.ebp);
        EXPECT_EQ(call.after.esp, call.before.esp);
    }

    // The code behind each site sees the routines' results, and every other
    // register as it was before the site.
    const standin::Registers& marked = standin::marked_registers;
    // eax, ecx and edx are the registers a called routine may change, so behind a call they hold
    // the routine's results while the rest keep their marks.
    for (std::uintptr_t site : {host::frame_call_site, host::list_build_call_site}) {
        const standin::Registers& behind = standin::registers_behind(site);
        EXPECT_EQ(behind.eax, standin::routine_results.eax);
        EXPECT_EQ(behind.ecx, standin::routine_results.ecx);
        EXPECT_EQ(behind.edx, standin::routine_results.edx);
        EXPECT_EQ(behind.ebx, marked.ebx);
        EXPECT_EQ(behind.esi, marked.esi);
        EXPECT_EQ(behind.edi, marked.edi);
        EXPECT_EQ(behind.ebp, marked.ebp);
    }
    // The title source site has not run yet in this test, and the loop below reads what was
    // recorded behind it. The advance site ran above.
    standin::call_site(host::title_source_site);
    // No routine's result shows behind these two sites: even eax, ecx and edx must come out as
    // they were marked.
    for (std::uintptr_t site : {host::advance_site, host::title_source_site}) {
        const standin::Registers& behind = standin::registers_behind(site);
        EXPECT_EQ(behind.eax, marked.eax);
        EXPECT_EQ(behind.ecx, marked.ecx);
        EXPECT_EQ(behind.edx, marked.edx);
        EXPECT_EQ(behind.esi, marked.esi);
        EXPECT_EQ(behind.edi, marked.edi);
        EXPECT_EQ(behind.ebp, marked.ebp);
    }
    // ebx is compared for the advance site alone; the loop above leaves it out because it also
    // covers the title source site.
    EXPECT_EQ(standin::registers_behind(host::advance_site).ebx, marked.ebx);
}

// Code is readable and executable, constants are read-only and variables are writable. Code that
// patches a site or fills the title buffer must therefore change the protection first, as it would
// in a real executable.
TEST(Standin, PagesHaveTheProtectionsOfAnExecutable) {
    standin::install();
    EXPECT_EQ(standin::protection_at(host::frame_call_site), DWORD{PAGE_EXECUTE_READ});
    EXPECT_EQ(standin::protection_at(host::folder_length_site), DWORD{PAGE_EXECUTE_READ});
    EXPECT_EQ(standin::protection_at(host::default_folder_name), DWORD{PAGE_READONLY});
    // The title buffer lies among the constants, which is why write_title below has to lift the
    // protection for its copy.
    EXPECT_EQ(standin::protection_at(host::title_buffer), DWORD{PAGE_READONLY});
    EXPECT_EQ(standin::protection_at(host::layout_middle), DWORD{PAGE_READWRITE});
    EXPECT_EQ(standin::protection_at(host::stream_query_slot), DWORD{PAGE_READWRITE});
    EXPECT_EQ(standin::protection_at(host::folder_text), DWORD{PAGE_READWRITE});
    // range_end is one past the last byte, so the last address that can be asked about is one
    // less.
    EXPECT_EQ(standin::protection_at(standin::range_end - 1), DWORD{PAGE_READWRITE});
    EXPECT_STREQ(&host::at<const char>(host::default_folder_name), "MP3\\");
}

// One call site for the parameterized test, with the other site as a control that must stay
// untouched.
struct HookedSite {
    const char* name;
    std::uintptr_t site;
    std::uintptr_t other_site;
    // A function and not a log, so that the test reads the counts after its calls instead of when
    // the table is built.
    const standin::RoutineLog& (*host_routine)();
};
// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const HookedSite& c, std::ostream* os) {
    *os << c.name;
}

// Each row names the other row's site as its control, so a hook that lands on the wrong site fails
// in both rows.
const HookedSite hooked_sites[] = {
    {"Frame", host::frame_call_site, host::list_build_call_site, &standin::per_frame_log},
    {"ListBuild", host::list_build_call_site, host::frame_call_site, &standin::list_building_log},
};

class OtherPlugin : public testing::TestWithParam<HookedSite> {};

// Hooks one site and calls it twice. Two runs of the plugin's routine and two of the host's show
// that the hook passes each call on instead of replacing it.
TEST_P(OtherPlugin, HookRunsBeforeTheHostRoutine) {
    const HookedSite& c = GetParam();
    standin::install();
    standin::WorkDir dir;
    standin::install_other_plugin_hook(c.site);
    EXPECT_EQ(standin::call_target(c.site), standin::other_plugin_routine(c.site));
    // The two sites have routines of their own, otherwise the run counts below could not be told
    // apart.
    EXPECT_NE(standin::other_plugin_routine(c.site), standin::other_plugin_routine(c.other_site));

    standin::call_site(c.site);
    standin::call_site(c.site);
    EXPECT_EQ(standin::other_plugin_runs(c.site), 2);
    EXPECT_EQ(standin::other_plugin_runs(c.other_site), 0);
    EXPECT_EQ(c.host_routine().runs, 2);
    // The marked ecx still arrives at the host's routine after the detour through the plugin's.
    EXPECT_EQ(c.host_routine().seen.ecx, standin::marked_registers.ecx);
}

// The generator turns the row's name into the test's name. GoogleTest requires such names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sites, OtherPlugin, testing::ValuesIn(hooked_sites),
                         [](const testing::TestParamInfo<HookedSite>& info) {
                             return info.param.name;
                         });

// Calls the query and the position routine through the addresses stored in the slots. Both pointer
// types are __stdcall, where the routine removes its own arguments; another convention here would
// leave the stack off balance.
TEST(Standin, StreamRoutinesAreReachedThroughTheirSlots) {
    standin::install();
    using Query = std::int32_t(__stdcall*)(std::uint32_t, std::int32_t*, std::int32_t*);
    using SetPosition = std::int32_t(__stdcall*)(std::uint32_t, std::int32_t);
    standin::set_stream_length(1234);
    // The second value starts at 7 so that the 0 expected later must have been written by the
    // query.
    std::int32_t length = 0, other = 7;
    // The handles 11 and 12 differ from each other, so each log shows that it recorded the handle
    // of its own call.
    reinterpret_cast<Query>(host::at<std::uintptr_t>(host::stream_query_slot))(11, &length, &other);
    reinterpret_cast<SetPosition>(host::at<std::uintptr_t>(host::stream_position_slot))(12, -5);

    EXPECT_EQ(length, 1234);
    ASSERT_EQ(standin::stream_queries().size(), 1u);
    EXPECT_EQ(standin::stream_queries()[0].handle, 11u);
    ASSERT_EQ(standin::stream_positions().size(), 1u);
    EXPECT_EQ(standin::stream_positions()[0].handle, 12u);
    // The position is logged as given, even a negative one, with no clamping to 0 or to the
    // stream's length of 1234.
    EXPECT_EQ(standin::stream_positions()[0].position, -5);
    EXPECT_EQ(host::at<std::uint32_t>(host::stream_handle), standin::stream_handle_value);

    // The query's second value is how far the stream has played: from the
    // start, where it was moved to, or where the test let it play on.
    EXPECT_EQ(other, 0);
    // The same query now gives -5, the position set above; after set_stream_played it gives 2500,
    // so the later of the two settings counts.
    reinterpret_cast<Query>(host::at<std::uintptr_t>(host::stream_query_slot))(11, &length, &other);
    EXPECT_EQ(other, -5);
    standin::set_stream_played(2500);
    reinterpret_cast<Query>(host::at<std::uintptr_t>(host::stream_query_slot))(11, &length, &other);
    EXPECT_EQ(other, 2500);
}

// The routine appends in the music stream's own slot and leaves it empty;
// the sums and the station's length are its caller's; the game's free
// routine gives the records back to the game's heap.
TEST(Standin, ListRoutineAppendsTheCallerSumsAndTheFreeRoutineEmpties) {
    // Goes through the routine alone, then the free routine, then the whole call site, to show
    // which results come from the routine and which only from the code that calls it.
    standin::install();
    standin::WorkDir dir;
    dir.write_file("MP3\\a.mp3", standin::mp3_frame_header + std::string(32000, '\0'));
    dir.write_file("MP3\\b.mp3", standin::mp3_frame_header + std::string(48000, '\0'));
    // References into the host's memory: each later check reads the value as it is at that moment,
    // not a copy taken here.
    auto& handle = host::at<std::uint32_t>(host::stream_handle);
    auto& length = host::at<std::uint32_t>(host::mp3_station_length);

    // The second run must add to the first one's records: two files give four records, with each
    // name twice.
    standin::call_site(host::list_building_routine);
    standin::call_site(host::list_building_routine);
    EXPECT_EQ(host::at<std::uint32_t>(host::track_count), 4u);
    EXPECT_EQ(sorted(standin::host_list_names()),
              (std::vector<std::string>{"a.mp3", "a.mp3", "b.mp3", "b.mp3"}));
    EXPECT_EQ(handle, 0u) << "the slot left empty";
    EXPECT_EQ(length, 0u);
    for (const host::TrackRecord* record : standin::host_records()) {
        EXPECT_EQ(record->stream_start_ms, 0u) << "summed by the caller only";
        EXPECT_TRUE(standin::in_game_heap(record));
    }
    // One block for each record, as plain tracks have no shortcut target. This count is the base
    // for the check for zero after the list is freed.
    EXPECT_EQ(standin::game_heap_use().blocks, 4);

    // Afterwards the head, the count and the heap must agree that nothing is left; a count or head
    // that stayed behind would lead later code to freed records.
    standin::free_host_list();
    EXPECT_EQ(standin::list_free_runs(), 1);
    EXPECT_EQ(host::at<host::TrackRecord*>(host::track_list_head), nullptr);
    EXPECT_EQ(host::at<std::uint32_t>(host::track_count), 0u);
    EXPECT_EQ(standin::game_heap_use().blocks, 0);
    EXPECT_EQ(standin::game_heap_use().bytes, 0);

    // Through the call site the caller's part runs too: the second track starts where the first
    // one ends, the station's length is the sum of both, and the slot holds the playing stream's
    // handle again.
    standin::call_site(host::list_build_call_site);
    const std::vector<const host::TrackRecord*> records = standin::host_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->stream_start_ms, 0u);
    EXPECT_EQ(records[1]->stream_start_ms, records[0]->length_ms);
    EXPECT_EQ(length, records[0]->length_ms + records[1]->length_ms);
    EXPECT_EQ(handle, standin::stream_handle_value);
}

// Three service passes on the default stream must be logged as 100, 25 and 0 in that order, while
// the pass with another handle appears only under that handle.
TEST(Standin, StreamVolumeGoesThroughTheImportSlotAndIsRecordedPerStream) {
    standin::install();
    EXPECT_EQ(*standin::stream_volume_slot(), standin::mss32_set_stream_volume());

    standin::service_pass(standin::volume_playing);
    standin::service_pass(standin::volume_retuning);
    standin::service_pass(standin::volume_playing, 0x0BADCAFE);
    standin::service_pass(standin::volume_muted);
    EXPECT_EQ(standin::stream_volumes(), (std::vector<std::int32_t>{100, 25, 0}));
    EXPECT_EQ(standin::stream_volumes(0x0BADCAFE), std::vector<std::int32_t>{100});

    // Another plugin in the slot sees each call and passes it on.
    standin::install_other_plugin_volume_hook();
    EXPECT_EQ(*standin::stream_volume_slot(), standin::other_plugin_volume_hook_address());
    // Drops the volumes logged so far, so that the single 25 below can only come from the pass
    // made with the hook in place.
    standin::clear_stream_volumes();
    standin::service_pass(standin::volume_retuning);
    // One call counted by the hook and one volume recorded behind it: the hook sees the call and
    // still lets it through.
    EXPECT_EQ(standin::other_plugin_volume_calls(), 1);
    EXPECT_EQ(standin::stream_volumes(), std::vector<std::int32_t>{25});
}

// --- The game's text renderer ------------------------------------------------------

struct DrawCase {
    // Also the suffix of the test's name, so it must be unique in the table and hold no spaces.
    const char* name;
    // Code units as they lie in the game's memory. Some cases hold zero units, so they are built
    // with an explicit length; a plain literal would end at the first zero.
    std::u16string units;
    // The expected drawing in UTF-8, with placeholder signs for cells without a glyph and for
    // units outside the width table.
    std::string text;
    // True where a tilde opens a token and no closing tilde comes before the text's end, so that
    // the renderer goes on reading behind it.
    bool read_past_end;
};
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

// A token runs from one tilde to the next and its first unit decides: in "~nothing~x" the n makes
// a new line, then x is drawn. In "ab~cd" nothing closes the token, so only "ab" is drawn and the
// read runs past the end. A closing tilde behind the zero unit counts as past the end too.
const DrawCase draw_cases[] = {
    {"Ascii", u" Az09!{|}", " Az09!{|}", false},
    {"UnderscoreIsTheOrdinalCell", u"a_b", "aºb", false},
    {"AccentedCellsAtTheGamesCodes",
     {128, 133, 145, 150, 151, 172, 173, 175, 176, 177},
     "ÀÇÖßàüÑ¿¡´",
     false},
    {"CellsWithoutGlyph", {0x7F, 178, 0xDF}, "□□□", false},
    // Unicode's own é and Ж, and control units: outside the width table.
    {"OutsideTheWidthTable", {0xE0, 0xE9, 0x416, 0x1F, 0x0A}, "▒▒▒▒▒", false},
    {"NewLineTokens", u"a~n~b~N~c", "a\nb\nc", false},
    {"ColourTokensDrawNothing", u"~r~Red~w~ and~~ ~h~more~y~", "Red and more", false},
    {"TokenNamedByItsFirstUnit", u"~nothing~x", "\nx", false},
    {"StopsAtTheZeroUnit", std::u16string(u"ab\0cd", 5), "ab", false},
    {"LoneTildeReadsOn", u"ab~cd", "ab", true},
    {"TildeAtTheEnd", u"ab~", "ab", true},
    {"TokenClosedOnlyBehindTheZeroUnit", std::u16string(u"x~n\0~", 5), "x", true},
};

class Glyphs : public testing::TestWithParam<DrawCase> {};

// Needs no installed host, as draw takes the units directly and not from the title buffer.
TEST_P(Glyphs, DrawEachUnitAsTheGameDoes) {
    const standin::DrawnTitle drawn = standin::draw(GetParam().units);
    EXPECT_EQ(drawn.text, GetParam().text);
    EXPECT_EQ(drawn.read_past_end, GetParam().read_past_end);
}

INSTANTIATE_TEST_SUITE_P(Units, Glyphs, testing::ValuesIn(draw_cases),
                         [](const testing::TestParamInfo<DrawCase>& info) {
                             return info.param.name;
                         });

// Each unit from 1 to 0x1FF must draw something, be it a letter or a placeholder, so that a wrong
// unit in a title shows up in a comparison instead of vanishing.
TEST(Font, NoCellIsLeftUnmarked) {
    for (char16_t unit = 1; unit < 0x200; ++unit) {
        // A tilde opens a token and draws nothing itself, so it is the one unit in the range that
        // may give an empty text.
        if (unit == u'~')
            continue;
        SCOPED_TRACE(testing::Message() << "unit " << static_cast<int>(unit));
        EXPECT_FALSE(standin::draw(std::u16string(1, unit)).text.empty());
    }
}

// The title buffer's page is read-only, as in the game.
void write_title(const std::u16string& units) {
    DWORD previous;
    // The assertion leaves only this helper when it fails, not the calling test, but the copy into
    // the read-only page is then skipped.
    ASSERT_TRUE(VirtualProtect(reinterpret_cast<void*>(host::title_buffer), host::title_buffer_size,
                               PAGE_READWRITE, &previous));
    // Copies at most the buffer's size and adds no zero unit. What lay behind a shorter text stays
    // there, so callers must put the zero into units themselves.
    std::memcpy(reinterpret_cast<void*>(host::title_buffer), units.data(),
                std::min(units.size() * 2, host::title_buffer_size));
    // Puts the old protection back. VirtualProtect fails without a place for the protection it
    // replaces, so previous serves for both.
    VirtualProtect(reinterpret_cast<void*>(host::title_buffer), host::title_buffer_size, previous,
                   &previous);
}

// Texts go through the real buffer here: 89 units and a zero are drawn whole, while 90 units with
// no zero are drawn and then read on past the buffer's end.
TEST(Font, TitleBufferIsDrawnUpToItsZeroUnit) {
    const std::u16string full(90, u'x');
    const struct {
        std::u16string units;
        std::string text;
        bool read_past_end;
    } cases[] = {
        {std::u16string(u"Band~n~Song\0~", 13), "Band\nSong", false},
        {full.substr(0, 89) + u'\0', std::string(89, 'x'), false},
        {full, std::string(90, 'x'), true},
        {std::u16string(u"Ab~\0~", 5), "Ab", true},
    };
    standin::install();
    for (const auto& c : cases) {
        // The cases share one buffer. The last one is written over a buffer full of x, and its own
        // zero unit is what separates it from them.
        write_title(c.units);
        const standin::DrawnTitle drawn = standin::drawn_title();
        EXPECT_EQ(drawn.text, c.text);
        EXPECT_EQ(drawn.read_past_end, c.read_past_end) << c.text;
    }
}

// --- A frame ---------------------------------------------------------------------

TEST(Frame, ShowsTheTitleUntilTheCountdownRunsOut) {
    standin::install();
    // The length of 12 takes in the closing zero unit. Unit 0x9E is the game's own code for é,
    // hence the two UTF-8 bytes C3 A9 in the expected text.
    write_title(std::u16string(u"Caf\x9E~n~Noir\0", 12));
    std::uint8_t& countdown = host::at<std::uint8_t>(host::display_countdown);
    countdown = 2;
    EXPECT_EQ(standin::screen_title(), "Caf\xC3\xA9\nNoir");

    for (std::uint8_t left : {1, 0}) {
        const std::optional<standin::DrawnTitle> drawn = standin::frame();
        ASSERT_TRUE(drawn.has_value());
        EXPECT_EQ(drawn->text, "Caf\xC3\xA9\nNoir");
        EXPECT_EQ(countdown, left);
    }
    EXPECT_EQ(standin::screen_title(), "");
    EXPECT_FALSE(standin::frame().has_value());
    // The countdown is one byte, so counting down from 0 would wrap to 255 and bring the title
    // back for hundreds of frames.
    EXPECT_EQ(countdown, 0) << "the countdown code runs only while it is non-zero";
    // The host's per-frame routine ran in all three frames, also in the one that drew no title.
    EXPECT_EQ(standin::per_frame_log().runs, 3);
}

// --- The list build --------------------------------------------------------------

// The names FindFirstFileA gives for pattern, "." and ".." left out.
std::vector<std::string> directory_order(const std::string& pattern) {
    // The order is the file system's choice, so tests ask for it here instead of assuming that
    // names come sorted.
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    // A pattern that matches nothing gives an empty list, and there is no search to close.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA already delivers the first entry, so it has to be handled before
    // FindNextFileA overwrites it.
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// size counts the whole file, head included: 32000 bytes at 16 bytes a millisecond play 2000 ms.
// The filler 0x55 cannot be taken for the start of a frame, which begins with 0xFF. A size smaller
// than the head would cut the head off.
std::string stream_of(std::size_t size, const std::string& head = standin::mp3_frame_header) {
    std::string bytes = head;
    bytes.resize(size, '\x55');
    return bytes;
}

// An ID3v2.4 tag of size bytes in all, header included, of padding only.
std::string id3v2_padding(std::uint32_t size) {
    // The size in an ID3v2 header leaves out the header's own 10 bytes. The subtraction is
    // unsigned, so size must be at least 10.
    const std::uint32_t body = size - 10;
    // The revision and flag bytes are zero and are appended one by one, since a zero inside the
    // literal would end the string.
    std::string tag = "ID3\x04";
    tag += '\0';
    tag += '\0';
    // The size is stored in four bytes of 7 bits each, highest first, with the top bit clear. A
    // tag of 8000 bytes has a body of 7990, written as 00 00 3E 36.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += static_cast<char>(body >> shift & 0x7F);
    return tag + std::string(body, '\0');
}

// A first frame of the given header whose side information is zero, then
// an info header at the end of it (for a 32-byte MPEG-1 stereo side
// information), the rest of the file filler.
std::string stream_with(const std::string& header, const std::string& info, std::size_t size) {
    // The info header starts at byte 36, after 4 bytes of frame header and 32 of side information.
    // size must reach past its end, or resize cuts it.
    std::string bytes = header + std::string(32, '\0') + info;
    bytes.resize(size, '\x55');
    return bytes;
}

// Highest byte first, as the fields of Xing and VBRI headers are stored: 1000 becomes 00 00 03 E8.
// The list of four characters keeps zero bytes that a C string would lose.
std::string be32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Fills a folder with files the scan must take and files it must refuse, each of the refused ones
// wrong in its own way, then compares names, order, lengths and start times with the records.
TEST(Scan, KeepsWhatTheAudioLibraryOpensInDirectoryOrder) {
    standin::install();
    standin::WorkDir dir;
    // Taken: name -> length in milliseconds.
    const std::map<std::string, std::uint32_t> taken = {
        // 128 kbit/s: 16 bytes a millisecond after the tag, at least a second.
        {"id3v2.mp3", standin::track_length_ms(40000, 8000)},
        {"sync fb.mp3", 3000},
        {"B upper case.MP3", 2500},
        {"a.LNK", 1000}, // no shortcut: the extension is upper case
        // MPEG-2 layer III at 64 kbit/s: 8 bytes a millisecond.
        {"any name.wav", 2500},
        // 1,000 frames of 1,152 samples at 44.1 kHz, less LAME's 576 + 1,152.
        {"xing lame.mp3", (1000 * 1152 - 576 - 1152) * 1000 / 44100},
        // 500 frames at 48 kHz.
        {"vbri.mp3", 500 * 1152 * 1000 / 48000},
        // An Info header without the frame count: the bit rate.
        {"info no frames.mp3", 4000},
    };
    // The tag doesn't count as audio: 40000 bytes less 8000 leave 32000, which is 2000 ms at 16
    // bytes a millisecond.
    dir.write_file("MP3\\id3v2.mp3", id3v2_padding(8000) + stream_of(32000));
    dir.write_file("MP3\\sync fb.mp3", stream_of(48000));
    dir.write_file("MP3\\B upper case.MP3", stream_of(40000));
    // 300 bytes would last only 18 ms, so the lower limit of one second applies.
    dir.write_file("MP3\\a.LNK", stream_of(300));
    // The name ends in .wav but the content is an MPEG frame, and content decides: 20000 bytes at
    // 8 a millisecond are 2500 ms.
    dir.write_file("MP3\\any name.wav", stream_of(20000, "\xFF\xF3\x80\x00"));
    // The last three bytes hold two 12-bit numbers: 0x240 is 576 samples of delay at the start and
    // 0x480 is 1152 of padding at the end.
    std::string lame = "LAME3.100" + std::string(12, '\0') + "\x24\x04\x80";
    // Flags 0x0F announce all four fields: frames, bytes, the 100-byte table and the quality. The
    // expected length is 26083 ms, far from the 2500 ms that the file's size would give, so the
    // frame count must have been used.
    dir.write_file("MP3\\xing lame.mp3",
                   stream_with(standin::mp3_frame_header,
                               "Xing" + be32(0x0F) + be32(1000) + be32(40000) +
                                   std::string(100, '\0') + be32(0) + lame,
                               40000));
    // 500 frames of 1152 samples at 48 kHz last 12000 ms, while 9000 bytes at the bit rate would
    // last about 562 ms.
    dir.write_file("MP3\\vbri.mp3",
                   stream_with("\xFF\xFB\x94\x64",
                               "VBRI" + std::string(6, '\0') + be32(9000) + be32(500), 9000));
    // Flag 0x02 announces only the byte count, so the length falls back to 64000 bytes at 16 a
    // millisecond, 4000 ms.
    dir.write_file("MP3\\info no frames.mp3",
                   stream_with(standin::mp3_frame_header, "Info" + be32(0x02) + be32(64000),
                               64000));
    // Refused.
    dir.write_file("MP3\\id3v2 only.mp3", id3v2_padding(2000));
    // The next headers each break one field of FF FB 90 64. Here the second byte is EB, whose
    // version bits are 01, a reserved value.
    dir.write_file("MP3\\reserved version.mp3", stream_of(300, "\xFF\xEB\x90\x64"));
    dir.write_file("MP3\\reserved layer.mp3", stream_of(300, "\xFF\xF9\x90\x64"));
    // Needs the explicit length of 4 because the third byte is zero. A bit rate index of 0 means
    // free format.
    dir.write_file("MP3\\free format.mp3", stream_of(300, std::string("\xFF\xFB\x00\x64", 4)));
    dir.write_file("MP3\\bad bit rate.mp3", stream_of(300, "\xFF\xFB\xF0\x64"));
    dir.write_file("MP3\\bad sample rate.mp3", stream_of(300, "\xFF\xFB\x9C\x64"));
    // A frame starts with eleven set bits; DF begins with 110 and breaks the run. The JPEG's D8
    // below fails the same way.
    dir.write_file("MP3\\sync df.mp3", stream_of(300, "\xFF\xDF\x90\x64"));
    // One byte of filler comes before a good frame: the scan doesn't search onward for a later
    // start.
    dir.write_file("MP3\\frame after filler.mp3", "\x55" + stream_of(300));
    dir.write_file("MP3\\cover.jpg", stream_of(300, "\xFF\xD8\xFF\xE0"));
    // This file and the next two are shorter than a frame header, so reading one must cope with
    // too few bytes.
    dir.write_file("MP3\\empty.mp3", "");
    dir.write_file("MP3\\one byte.mp3", "\xFF");
    dir.write_file("MP3\\ID.mp3", "ID");
    // 128 bytes, the size of an ID3v1 tag, with no audio before it.
    dir.write_file("MP3\\tag only.mp3", "TAG" + std::string(125, 'x'));
    dir.write_file("MP3\\notes.txt", "not a track");
    // A folder with a track's name: it must neither be opened as a file nor searched for the track
    // inside it.
    dir.write_file("MP3\\folder.mp3\\inner.mp3", stream_of(300));

    // The folder now holds 8 files to take and 14 to refuse, 22 in all, which is the number of
    // opened files checked below.
    standin::call_site(host::list_build_call_site);

    EXPECT_EQ(standin::last_scan_pattern(), "MP3\\*");
    // Walks the real directory order and keeps the names in taken, so the expected list holds
    // whatever order the file system uses.
    std::vector<std::string> expected;
    for (const std::string& name : directory_order("MP3\\*"))
        if (taken.count(name))
            expected.push_back(name);
    EXPECT_EQ(standin::host_list_names(), expected);
    EXPECT_EQ(host::at<std::uint32_t>(host::track_count), taken.size());
    // Every file is opened once; the folders, "." and ".." are not.
    EXPECT_EQ(standin::stream_files_opened(), 22);
    // The slot the streams were opened in holds the playing stream again.
    EXPECT_EQ(host::at<std::uint32_t>(host::stream_handle), standin::stream_handle_value);
    // Running sum of the lengths: each record must start exactly where the one before it ended.
    std::uint32_t start = 0;
    for (const host::TrackRecord* record : standin::host_records()) {
        SCOPED_TRACE(record->name);
        // Stops the test before taken.at would throw for a name that should not be in the list.
        ASSERT_TRUE(taken.count(record->name));
        EXPECT_EQ(record->length_ms, taken.at(record->name));
        EXPECT_EQ(record->stream_start_ms, start);
        EXPECT_EQ(record->shortcut_target, nullptr);
        start += record->length_ms;
    }
}

// Covers a working shortcut, one with an upper-case extension, one whose target is missing, and an
// audio file that merely has the shortcut extension.
TEST(Scan, ShortcutsKeepTheirNameAndPointAtWhatTheyResolveTo) {
    standin::install();
    standin::WorkDir dir;
    const std::string target = dir.path() + "\\elsewhere\\real song.mp3";
    dir.write_file("elsewhere\\real song.mp3", stream_of(32000));
    dir.add_shortcut("Song.mp3.lnk", target);
    // A real shortcut, but only a lower-case .lnk is resolved. This one is opened as audio, which
    // its bytes are not, so it stays out of the list.
    dir.add_shortcut("Upper.mp3.LNK", target);
    // The target is never created, so no track comes of it.
    dir.add_shortcut("gone.mp3.lnk", dir.path() + "\\elsewhere\\deleted.mp3");
    // A track renamed to .lnk: no shortcut, so the audio library opens it.
    dir.write_file("MP3\\renamed.mp3.lnk", stream_of(24000));
    EXPECT_EQ(standin::resolve_shortcut("MP3\\Song.mp3.lnk"), target);
    EXPECT_EQ(standin::resolve_shortcut("MP3\\renamed.mp3.lnk"), std::nullopt);

    standin::call_site(host::list_build_call_site);

    // The comparison goes by byte value, so the capital S comes before the small r.
    ASSERT_EQ(sorted(standin::host_list_names()),
              (std::vector<std::string>{"Song.mp3.lnk", "renamed.mp3.lnk"}));
    for (const host::TrackRecord* record : standin::host_records()) {
        SCOPED_TRACE(record->name);
        const bool real = std::string(record->name) == "Song.mp3.lnk";
        ASSERT_NE(record->shortcut_target, nullptr);
        // A .lnk file that is no shortcut still gets a target, namely its own path, so code can't
        // take a set target as proof of a shortcut.
        EXPECT_STREQ(record->shortcut_target, real ? target.c_str() : "MP3\\renamed.mp3.lnk");
        // 32000 bytes at 16 a millisecond give 2000 ms, and 24000 give 1500 ms.
        EXPECT_EQ(record->length_ms, real ? 2000u : 1500u);
    }
}

// Records made directly, without a folder or files, must look like the scan's: same links, start
// times, and limit on a target's length.
TEST(Scan, SetHostTracksMakesTheRecordsOfTheScan) {
    standin::install();
    const std::string long_target = "D:\\" + std::string(300, 't') + "\\song.mp3";
    const std::string too_long = "D:\\" + std::string(600, 'u');
    standin::set_host_tracks({
        {"plain.mp3", std::nullopt, 1000},
        {"long.mp3.lnk", long_target, 2500},
        {"too long.mp3.lnk", too_long, 500},
    });

    const std::vector<const host::TrackRecord*> records = standin::host_records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(host::at<std::uint32_t>(host::track_count), 3u);
    EXPECT_EQ(records[0]->shortcut_target, nullptr);
    EXPECT_EQ(records[1]->shortcut_target, long_target);
    // A target of 603 characters is cut to the room less one, which leaves a place for the closing
    // zero. The one of 312 above is kept whole.
    EXPECT_EQ(records[2]->shortcut_target, too_long.substr(0, standin::shortcut_target_room - 1));
    // Each start is the sum of the lengths before it: 0, then 1000, then 1000 + 2500.
    const std::uint32_t starts[] = {0, 1000, 3500};
    const std::uint32_t lengths[] = {1000, 2500, 500};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->stream_start_ms, starts[i]) << i;
        EXPECT_EQ(records[i]->length_ms, lengths[i]) << i;
    }
}

// --- Tune-in and the virtual stream -------------------------------------------

// Three tracks of 1000, 2500 and 500 ms: a loop of 4000 ms.
void three_tracks() {
    // The tracks start at 0, 1000 and 3500 ms; the positions and offsets in the tests below are
    // worked out from these.
    standin::set_host_tracks({{"a.mp3", std::nullopt, 1000},
                              {"b.mp3", std::nullopt, 2500},
                              {"c.mp3", std::nullopt, 500}});
    // Must follow the track list, because the start-up copies the list's total, here 4000, as the
    // station's length.
    standin::start_music_manager();
}

// The position is taken modulo the loop of 4000 ms and then looked up among the starts: 13200
// leaves 1200, which is 200 ms into the second track. A position equal to a start belongs to the
// track that begins there.
TEST(TuneIn, TakesTheTrackAtTheVirtualPosition) {
    const struct {
        std::uint64_t position;
        std::uint32_t index, offset;
    } cases[] = {
        {0, 0, 0},
        {999, 0, 999},
        {1000, 1, 0},
        {3499, 1, 2499},
        {3500, 2, 0},
        {3999, 2, 499},
        {4000, 0, 0},
        {3 * 4000 + 1200, 1, 200},
        {UINT32_MAX, 1, 2295}, // 2^32 - 1 lies 3295 ms into a loop
    };
    standin::install();
    three_tracks();
    std::uint32_t& index = host::at<std::uint32_t>(host::current_track_index);
    std::uint8_t& active = host::at<std::uint8_t>(host::player_active);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position);
        // Values that no case expects, so that the checks below see what tune_in itself wrote.
        index = 77;
        active = 0;
        standin::set_virtual_position(c.position);

        const std::optional<standin::StreamPoint> point = standin::tune_in();

        ASSERT_TRUE(point.has_value());
        EXPECT_EQ(point->index, c.index);
        EXPECT_EQ(point->offset_ms, c.offset);
        EXPECT_EQ(index, c.index) << "written as it is: no advance";
        EXPECT_EQ(active, 1);
        // Tuning in with no time passed leaves the position as it was, not reduced to the loop:
        // 13200 stays 13200.
        EXPECT_EQ(standin::virtual_position(), c.position);
    }
}

TEST(TuneIn, EmptyListWritesNothing) {
    standin::install();
    standin::set_host_list({});
    // 5 serves as a mark: with no track to tune in to, neither the index nor the active flag may
    // be written.
    host::at<std::uint32_t>(host::current_track_index) = 5;
    EXPECT_FALSE(standin::tune_in().has_value());
    EXPECT_EQ(host::at<std::uint32_t>(host::current_track_index), 5u);
    EXPECT_EQ(host::at<std::uint8_t>(host::player_active), 0);
}

// Time away from the station counts up to 90000 ms. From 500, being away 4000000 ms gives 90500,
// which lies 2500 ms into a loop and so 1500 ms into the second track.
TEST(TuneIn, TheStationsRecordCatchesUpNinetySecondsAtMost) {
    standin::install();
    three_tracks();
    EXPECT_EQ(host::at<std::uint32_t>(host::mp3_station_length), 4000u)
        << "the music manager's start-up copies the list's total";
    const struct {
        std::uint32_t position, away_ms;
        std::uint32_t index, offset;
    } cases[] = {
        {500, 0, 0, 500},
        {500, 700, 1, 200},
        {500, 89999, 1, 1499}, // 90,499 lies 2499 ms into a loop
        {500, 90000, 1, 1500},
        {500, 4000000, 1, 1500}, // as if 90 s had gone by
        {3900, 4294967295u, 1, 900}, // the clock wrapped: at most 90 s too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " + " << c.away_ms);
        // Comes before the position is set, since leaving an active station stores a position of
        // its own and would overwrite the case's.
        standin::tune_away();
        standin::set_virtual_position(c.position);
        standin::pass_time(c.away_ms);
        const std::optional<standin::StreamPoint> point = standin::tune_in();
        ASSERT_TRUE(point.has_value());
        EXPECT_EQ(point->index, c.index);
        EXPECT_EQ(point->offset_ms, c.offset);
    }
}

// Follows one session step by step: listening, opening the menu, a track's end, leaving, and
// coming back. Each step builds on the position the one before it left.
TEST(TuneIn, TimeRunsOnTheStationAndTheTrackStartMovesThePosition) {
    standin::install();
    three_tracks();
    std::uint32_t& index = host::at<std::uint32_t>(host::current_track_index);
    std::uint32_t& position = host::at<std::uint32_t>(host::mp3_station_position);
    std::uint32_t& tick = host::at<std::uint32_t>(host::mp3_station_tick);
    standin::set_virtual_position(500);
    standin::tune_in();
    standin::pass_time(700);
    // 500 + 700 = 1200, which is 200 ms into the second track. The stored position in the host's
    // record is still the old one.
    EXPECT_EQ(standin::stream_point()->index, 1u);
    EXPECT_EQ(standin::stream_point()->offset_ms, 200u);
    EXPECT_EQ(position, 500u) << "stored only when the player leaves";

    // The menu: stored, and the station plays on.
    standin::store_station_position();
    EXPECT_EQ(position, 1200u);
    // The clock's value is stored along with the position, so time after this is counted from here
    // and not twice.
    EXPECT_EQ(tick, standin::pause_mode_clock());
    EXPECT_EQ(host::at<std::uint8_t>(host::player_active), 1);

    // The track ends: the host's increment, then the next track starts.
    standin::call_site(host::advance_site);
    // The index was still 0, as passing time doesn't move it. The increment makes it 1, and the
    // position goes back from 1200 to that track's start at 1000.
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(standin::virtual_position(), 1000u);
    standin::pass_time(300);
    standin::tune_away();
    EXPECT_EQ(host::at<std::uint8_t>(host::player_active), 0);
    EXPECT_EQ(position, 1300u);
    // 1300 + 3000 = 4300 is kept beyond the loop's length, and only the lookup reduces it, to 300
    // ms into the first track.
    standin::pass_time(3000);
    EXPECT_EQ(standin::virtual_position(), 4300u);
    EXPECT_EQ(standin::stream_point()->index, 0u);
    EXPECT_EQ(index, 1u) << "away from the station the index stays";

    // An index past the list starts no track.
    standin::tune_in();
    // Set after tune_in, which writes the index itself. Valid indexes are 0 to 2, so the increment
    // to 4 finds no track and the position stays.
    index = 3;
    standin::call_site(host::advance_site);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(standin::virtual_position(), 4300u);
}

TEST(TuneIn, PastTheListsEndTheStationStartsAtTheFirstTrack) {
    standin::install();
    three_tracks();
    // The list lost its last track; the length is still the old one.
    standin::set_host_tracks({{"a.mp3", std::nullopt, 1000}, {"b.mp3", std::nullopt, 2500}});
    // Lies within the old length of 4000 but behind the two remaining tracks, which end at 3500,
    // so no track covers it.
    standin::set_virtual_position(3700);
    const std::optional<standin::StreamPoint> point = standin::tune_in();
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->index, 0u);
    EXPECT_EQ(point->offset_ms, 0u);
    // The station itself was moved to the first track's start, not just the returned point.
    EXPECT_EQ(standin::stream_point()->offset_ms, 0u);
}

TEST(Standin, KeyPressIsReportedOnceByGetAsyncKeyState) {
    standin::use_own_desktop();
    // Clears the mark of an earlier press, which GetAsyncKeyState keeps until it is next asked.
    GetAsyncKeyState(VK_F5);
    standin::press_key(VK_F5);
    // The low bit says that the key went down since the last query, and asking resets it, so one
    // press is seen once.
    EXPECT_EQ(GetAsyncKeyState(VK_F5) & 1, 1);
    EXPECT_EQ(GetAsyncKeyState(VK_F5) & 1, 0);
}

} // namespace
