// Start-up of the real module inside the stand-in host: what it writes into
// the host, what it leaves alone, and how the redirected host code behaves.
#include "host/host.h"
#include "standin/standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes, so a result stays as it was when the host's memory changes later. The whole
// range must be readable.
Bytes bytes_at(std::uintptr_t address, std::size_t count) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(address);
    return Bytes(p, p + count);
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Least significant byte first, as x86 stores it: 0x3F19999A becomes 9A 99 19 3F.
Bytes le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Each execute protection is a bit of its own, so one mask tests for all four, and modifier bits
// such as PAGE_GUARD do not disturb the answer.
bool is_executable(DWORD protection) {
    return protection & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                         PAGE_EXECUTE_WRITECOPY);
}

// The banner "Trevask's Mp3 Player" in UTF-16 with its zero unit.
Bytes banner_utf16() {
    // A zero byte behind each character makes UTF-16 in little-endian order, which holds because
    // the text is plain ASCII. Its 20 characters and the zero unit give 42 bytes.
    Bytes expected;
    for (char c : std::string("Trevask's Mp3 Player"))
        expected.insert(expected.end(), {static_cast<std::uint8_t>(c), 0});
    expected.insert(expected.end(), {0, 0});
    return expected;
}

// What start-up should leave in the host for one settings file.
struct Expected {
    // Floats are held as their bit patterns, so the comparison is exact to the last bit. The
    // middle goes with the font size: sizes 0.5, 0.6 and 1.0 are paired with 0.8, 1.0 and 1.8 in
    // this file.
    std::uint32_t font_size_bits = 0x3F19999A; // 0.6
    std::uint32_t middle_bits = 0x3F800000;    // 1.0
    std::uint32_t pos_y_bits = 0x40000000;     // 2.0
    bool show_always = false;
    bool directory_set = false;
    std::string directory;
};

class StartUp : public testing::Test {
protected:
    void SetUp() override { standin::install(); }

    // Takes the host's picture, then loads the module as the loader does.
    void attach() {
        // Must come before the load: start-up writes while LoadLibrary runs, and a picture taken
        // later would already hold those writes and hide them. Anything start-up should find, such
        // as a settings file, another plugin's hook or a refused protection change, has to be in
        // place before attach() is called.
        before_ = standin::snapshot();
        protections_ = standin::protection_map();
        module_ = standin::load_module();
        ASSERT_NE(module_, nullptr) << "LoadLibrary failed, error " << GetLastError();
    }

    void expect_lands_in_module(std::uintptr_t site) {
        SCOPED_TRACE(testing::Message() << "call at 0x" << std::hex << site);
        // Stops here if there is no relative call, since the bytes behind another opcode do not
        // form a target that could be checked.
        ASSERT_EQ(host::at<std::uint8_t>(site), host::call_opcode);
        const standin::Span image = standin::module_image(module_);
        const std::uintptr_t target = standin::call_target(site);
        // The image is a half-open range, so an address equal to its end lies outside. Being
        // inside is not enough, because the image has data pages too, so the page must be
        // executable as well.
        EXPECT_GE(target, image.address);
        EXPECT_LT(target, image.address + image.length);
        EXPECT_TRUE(is_executable(standin::protection_at(target)));
    }

    // One write of start-up: the bytes due at address (none: a relative call
    // into the module), and how many bytes from there it may change.
    struct Write {
        std::uintptr_t address;
        Bytes bytes;
        // May be larger than bytes: the banner takes 42 bytes, but start-up may change the whole
        // title buffer.
        std::size_t extent;
    };

    // The single list of what start-up may do to the host, built from the settings in e.
    // expect_start_up_writes() uses it twice: to check what was written and to excuse those spans
    // when it looks for stray changes. A new write in the module needs an entry here, or it is
    // reported as stray.
    static std::vector<Write> start_up_writes(const Expected& e) {
        std::vector<Write> writes = {
            {host::title_buffer, banner_utf16(), host::title_buffer_size},
            {host::title_source_site, {0xBB, 0xF0, 0xBD, 0x61, 0x00, 0xEB, 0x1E}, 7},
            {host::advance_site, {}, 5},
            {host::advance_site + 5, {host::nop_opcode}, 1},
            {host::list_build_call_site, {}, 5},
            {host::title_flag_site, {0x00}, 1},
            {host::layout_font_size, le32(e.font_size_bits), 4},
            {host::layout_middle, le32(e.middle_bits), 4},
            {host::layout_pos_y, le32(e.pos_y_bits), 4},
            {host::frame_call_site, {}, 5},
        };
        // No-ops in place of the countdown code: nothing counts the display time down any more, so
        // the title stays.
        if (e.show_always)
            writes.push_back({host::countdown_code_site, Bytes(6, 0x90), host::countdown_code_size});
        if (e.directory_set) {
            // The length goes in as an immediate value: one opcode byte, four bytes of length and
            // eleven no-ops, 16 bytes in all. For "tunes\" the length is 6, stored as 06 00 00 00.
            Bytes length_load = {0xB8};
            const Bytes length = le32(static_cast<std::uint32_t>(e.directory.size()));
            length_load.insert(length_load.end(), length.begin(), length.end());
            length_load.insert(length_load.end(), 11, 0x90);
            // The three writes belong together. The zero makes the default name an empty string,
            // the folder's text goes in with its terminator, and the length load matches that text
            // without the terminator.
            writes.push_back({host::default_folder_name, {0x00}, 1});
            writes.push_back({host::folder_text, bytes_of(e.directory + '\0'), e.directory.size() + 1});
            writes.push_back({host::folder_length_site, length_load, host::folder_length_size});
        }
        return writes;
    }

    // Every write of start-up, bar those that overlap refused, and nothing
    // else; every page with the protection it had.
    void expect_start_up_writes(const Expected& e, const standin::Span& refused = {0, 0}) {
        std::vector<standin::Span> written;
        std::vector<std::uintptr_t> entries;
        for (const Write& write : start_up_writes(e)) {
            // Two half-open ranges overlap when each starts before the other ends. The default {0,
            // 0} overlaps nothing, since no unsigned address is below 0, so without a refusal all
            // the writes are checked.
            if (write.address < refused.address + refused.length &&
                refused.address < write.address + write.extent)
                continue;
            SCOPED_TRACE(testing::Message() << "write at 0x" << std::hex << write.address);
            written.push_back({write.address, write.extent});
            // No bytes means a call whose displacement depends on where the module was loaded, so
            // its target is checked instead of its bytes.
            if (write.bytes.empty()) {
                expect_lands_in_module(write.address);
                entries.push_back(standin::call_target(write.address));
            } else {
                EXPECT_EQ(bytes_at(write.address, write.bytes.size()), write.bytes);
            }
        }
        // adjacent_find sees only equal neighbours, so the targets are sorted first. Two sites
        // with one entry would mean that one of them runs the other's logic.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end()), entries.end())
            << "two sites call the same entry";

        // A refused write was never added to written, so a change in its span counts as stray.
        // That is how the test sees that the write was really skipped.
        const auto stray = standin::changed_bytes(before_, written);
        EXPECT_TRUE(stray.empty()) << "bytes changed outside the writes: " << standin::describe(stray);
        expect_protections_kept();
    }

    void expect_protections_kept() {
        const auto pages = standin::pages_with_changed_protection(protections_);
        EXPECT_TRUE(pages.empty()) << "pages with another protection: " << standin::describe(pages);
    }

    standin::WorkDir dir_;
    standin::Snapshot before_;
    standin::ProtectionMap protections_;
    HMODULE module_ = nullptr;
};

TEST_F(StartUp, WithoutSettingsFileWritesTheBannerLayoutAndRedirects) {
    attach();
    expect_start_up_writes({});
}

// --- Settings files -------------------------------------------------------------

struct SettingsCase {
    const char* name;
    std::string file;
    Expected expected;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

// Leaving out directory means that the host's folder is not touched, which differs from an empty
// folder name: directory_set carries that difference, since both leave the string empty.
Expected expect(std::uint32_t font, std::uint32_t middle, std::uint32_t pos_y, bool show_always = false,
                const char* directory = nullptr) {
    Expected e;
    e.font_size_bits = font;
    e.middle_bits = middle;
    e.pos_y_bits = pos_y;
    e.show_always = show_always;
    e.directory_set = directory != nullptr;
    e.directory = directory ? directory : "";
    return e;
}

// The longest folder a line can carry: 254 characters with the line end,
// less the key, its space and the two quotes.
const std::string longest_folder = "D:\\" + std::string(237, 'f') + "\\";

// The longest folder has 3 + 237 + 1 = 241 characters; with "directory", a space, two quotes and
// the line end, the line comes to 254. A folder without a closing backslash gets one. shuffle has
// no trace in the expected values because it changes nothing in the host. The table may use
// longest_folder because globals of one source file are initialised from top to bottom.
const SettingsCase settings_cases[] = {
    {"EveryKey",
     "directory \"tunes\\\"\r\nshuffle 1\r\nshow_always 1\r\npos_y 3\r\nfont_size 1\r\n",
     expect(0x3F800000, 0x3FE66666, 0x40400000, true, "tunes\\")},
    {"FontSizeHalf", "font_size 0.5\n", expect(0x3F000000, 0x3F4CCCCD, 0x40000000)},
    {"FontSizeZeroIsTheDefault", "font_size 0\n", expect(0x3F19999A, 0x3F800000, 0x40000000)},
    {"EmptyFolderChangesNothing", "directory \n", expect(0x3F19999A, 0x3F800000, 0x40000000)},
    {"FolderWithoutQuotesOrBackslash", "directory tunes",
     expect(0x3F19999A, 0x3F800000, 0x40000000, false, "tunes\\")},
    {"LongestFolder", "directory \"" + longest_folder + "\"\n",
     expect(0x3F19999A, 0x3F800000, 0x40000000, false, longest_folder.c_str())},
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class StartUpWithSettings : public StartUp, public testing::WithParamInterface<SettingsCase> {};

TEST_P(StartUpWithSettings, WritesWhatTheFileAsksFor) {
    dir_.write_file("tunebridge.cfg", GetParam().file);
    attach();
    expect_start_up_writes(GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, StartUpWithSettings, testing::ValuesIn(settings_cases),
                         [](const testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

TEST_F(StartUp, GarbageSettingsFileStillPatchesAsUsual) {
    std::string file = "\xEF\xBB\xBF";
    // A fixed seed makes the same garbage on each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    while (file.size() < (1u << 20)) {
        state = state * 1103515245u + 12345u;
        char c = static_cast<char>(state >> 24);
        // 0x1A would end the file here; the point is to read all of it.
        file += c == '\x1A' ? '\0' : c;
        // The file grows by one byte a round from its 3 starting bytes, so it meets 4096 exactly
        // once. The line of more than 10000 characters is far longer than a settings line can be,
        // and the zeros after it would end a C string early.
        if (file.size() == 4096)
            file += std::string(10000, 'A') + "\n" + std::string(64, '\0');
    }
    // A valid line at the very end: pos_y 7 arrives as 0x40E00000 only if start-up reads through
    // the whole megabyte and still finds the start of a line after the garbage.
    file += "\npos_y 7\r\n";
    dir_.write_file("tunebridge.cfg", file);
    attach();
    expect_start_up_writes(expect(0x3F19999A, 0x3F800000, 0x40E00000));
}

// --- Protection changes that fail ------------------------------------------------

struct RefusalCase {
    const char* name;
    standin::Span refused;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Three kinds of write: the text buffer, a redirected call and a single byte in read-only data.
const RefusalCase refusals[] = {
    {"TitleBuffer", {host::title_buffer, host::title_buffer_size}},
    {"FrameCallSite", {host::frame_call_site, 5}},
    {"DefaultFolderName", {host::default_folder_name, 1}},
};

class StartUpWithRefusedProtection : public StartUp, public testing::WithParamInterface<RefusalCase> {};

TEST_P(StartUpWithRefusedProtection, SkipsThatWriteAndGoesOn) {
    // Both settings are on so that the optional writes are due as well. Without a directory,
    // nothing would be written at the default folder name, and that refusal would test nothing.
    dir_.write_file("tunebridge.cfg", "show_always 1\r\ndirectory \"tunes\\\"\r\n");
    standin::refuse_protection_changes(GetParam().refused);
    attach();
    expect_start_up_writes(expect(0x3F19999A, 0x3F800000, 0x40000000, true, "tunes\\"), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(Spans, StartUpWithRefusedProtection, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// --- Other builds of the host ----------------------------------------------------

struct BuildCase {
    const char* name;
    standin::HostBuild build;
};
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

standin::HostBuild entry_point(std::array<std::uint8_t, 4> bytes) {
    standin::HostBuild build;
    build.entry_point_bytes = bytes;
    return build;
}

// A call through a register takes its target at run time, so the site holds no relative call whose
// target could be read, kept and replaced.
standin::HostBuild frame_call_through_register() {
    standin::HostBuild build;
    build.frame_call_relative = false;
    return build;
}

standin::HostBuild list_build_call_through_register() {
    standin::HostBuild build;
    build.list_build_call_relative = false;
    return build;
}

// A mismatch in one place must stop all the writes, not just the one at that place: each row
// alters a single thing and leaves the rest of the build as the module expects it.
const BuildCase other_builds[] = {
    {"OtherEntryPoint", entry_point({0x55, 0x8B, 0xEC, 0x6A})},
    {"EntryPointDiffersInItsLastByte", entry_point({0x55, 0x89, 0xE5, 0x56})},
    {"NoCallAtTheFrameSite", frame_call_through_register()},
    {"NoCallAtTheListBuildSite", list_build_call_through_register()},
};

class StartUpInOtherBuild : public StartUp, public testing::WithParamInterface<BuildCase> {};

TEST_P(StartUpInOtherBuild, WritesNothingAndTheHostRunsOn) {
    // Replaces the host that SetUp() installed. It has to happen before attach(), which takes the
    // picture the later comparison starts from.
    standin::install(GetParam().build);
    dir_.write_file("tunebridge.cfg", "show_always 1\ndirectory \"tunes\\\"\n");
    dir_.add_track("song.mp3");
    attach();

    // No spans are excused here, so one changed byte anywhere in the picture fails the test.
    const auto stray = standin::changed_bytes(before_);
    EXPECT_TRUE(stray.empty()) << "bytes written: " << standin::describe(stray);
    expect_protections_kept();

    standin::call_site(host::frame_call_site);
    EXPECT_EQ(standin::per_frame_log().runs, 1);
    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(standin::list_building_log().runs, 1);
    EXPECT_EQ(standin::host_list_names(), std::vector<std::string>{"song.mp3"});
}

INSTANTIATE_TEST_SUITE_P(Builds, StartUpInOtherBuild, testing::ValuesIn(other_builds),
                         [](const testing::TestParamInfo<BuildCase>& info) { return info.param.name; });

// A process that has nothing readable where the executable's entry point
// would be: looking for the build must not fault, and nothing is written.
TEST_F(StartUp, UnreadableEntryPointIsNoBuildOfTheGame) {
    dir_.add_track("song.mp3");
    // The steps of attach() are spelled out here because the pictures must be taken while the page
    // can still be read, and the load must happen while it cannot.
    before_ = standin::snapshot();
    protections_ = standin::protection_map();
    // Rounds the address down to the start of its page, which this mask does because a page size
    // is a power of two.
    void* entry_page = reinterpret_cast<void*>(host::entry_point & ~(standin::page_size - 1));
    DWORD previous;
    ASSERT_TRUE(VirtualProtect(entry_page, standin::page_size, PAGE_NOACCESS, &previous));
    module_ = standin::load_module();
    // Restored before anything is checked: the comparison reads this page, and the protection map
    // would otherwise report the test's own change. It also comes before the check of module_, so
    // a failed load does not leave the page locked.
    ASSERT_TRUE(VirtualProtect(entry_page, standin::page_size, previous, &previous));
    ASSERT_NE(module_, nullptr);

    const auto stray = standin::changed_bytes(before_);
    EXPECT_TRUE(stray.empty()) << "bytes written: " << standin::describe(stray);
    expect_protections_kept();
}

// --- The redirected host code ------------------------------------------------------

TEST_F(StartUp, FrameCallChainsToAnotherPluginsHook) {
    // Installed before the module loads, so the module finds the other plugin's routine as the
    // call's target. It must keep that target and call it, or the hook and the host's routine
    // behind it would both stop running.
    standin::install_other_plugin_hook();
    attach();
    expect_lands_in_module(host::frame_call_site);

    // Counting after each frame catches a routine that runs twice in one frame and is missed in
    // another, which a total at the end could hide.
    for (int frame = 1; frame <= 3; ++frame) {
        standin::call_site(host::frame_call_site);
        EXPECT_EQ(standin::other_plugin_runs(), frame);
        EXPECT_EQ(standin::per_frame_log().runs, frame);
    }
    EXPECT_EQ(standin::per_frame_log().seen.ecx, standin::marked_registers.ecx);
}

// Frame bytes and an ID3v1 tag.
std::string tagged_track(const std::string& title, const std::string& artist) {
    // The ID3v1 layout: 128 bytes at the end of the file, with the title at offset 3 and the
    // artist at 33, padded with zeros. A title of more than 30 characters would run into the
    // artist. The FF bytes in front pass as the start of a frame, so the host takes the file into
    // its list.
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, title.size(), title);
    tag.replace(33, artist.size(), artist);
    return std::string(600, '\xFF') + tag;
}

// The catalogue shows in the title after an advance.
TEST_F(StartUp, ListBuildCallChainsToAnotherPluginsHook) {
    dir_.write_file("MP3\\song.mp3", tagged_track("Song", "Band"));
    standin::install_other_plugin_hook(host::list_build_call_site);
    attach();
    expect_lands_in_module(host::list_build_call_site);

    // The second build shows that the chain holds when the list is built again, and the single
    // name afterwards shows that the tracks are not listed twice.
    for (int build = 1; build <= 2; ++build) {
        standin::call_site(host::list_build_call_site);
        EXPECT_EQ(standin::other_plugin_runs(host::list_build_call_site), build);
        EXPECT_EQ(standin::list_building_log().runs, build);
    }
    EXPECT_EQ(standin::list_building_log().seen.ecx, standin::marked_registers.ecx);
    ASSERT_EQ(standin::host_list_names(), std::vector<std::string>{"song.mp3"});
    standin::call_site(host::advance_site);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(host::title_buffer)), L"Band - Song");
}

struct SiteContract {
    const char* name;
    std::uintptr_t site;
    const standin::RoutineLog* (*host_routine)(); // null: the module replaces the host code
};
void PrintTo(const SiteContract& c, std::ostream* os) { *os << c.name; }

// The lambdas turn the logs' references into pointers, so that a null entry can stand for a site
// without a host routine. They capture nothing, which lets them convert to plain function
// pointers.
const SiteContract site_contracts[] = {
    {"Frame", host::frame_call_site, [] { return &standin::per_frame_log(); }},
    {"ListBuild", host::list_build_call_site, [] { return &standin::list_building_log(); }},
    {"Advance", host::advance_site, nullptr},
    {"TitleSource", host::title_source_site, nullptr},
};

// What the host code behind a site finds in the registers, with the module
// and without it: what the site's own code leaves there.
standin::Registers registers_behind(std::uintptr_t site, const standin::Registers& before) {
    // Starts from the registers before the site and changes just what the site's own code changes:
    // the results of the called routine at the two call sites, the buffer's address in ebx at the
    // title source, and nothing at the advance.
    standin::Registers expected = before;
    if (site == host::frame_call_site || site == host::list_build_call_site) {
        expected.eax = standin::routine_results.eax;
        expected.ecx = standin::routine_results.ecx;
        expected.edx = standin::routine_results.edx;
    } else if (site == host::title_source_site) {
        expected.ebx = host::title_buffer;
    }
    return expected;
}

// esp is left to the caller, which compares it across the whole call.
void expect_registers(const standin::Registers& seen, const standin::Registers& expected) {
    EXPECT_EQ(seen.eax, expected.eax);
    EXPECT_EQ(seen.ebx, expected.ebx);
    EXPECT_EQ(seen.ecx, expected.ecx);
    EXPECT_EQ(seen.edx, expected.edx);
    EXPECT_EQ(seen.esi, expected.esi);
    EXPECT_EQ(seen.edi, expected.edi);
    EXPECT_EQ(seen.ebp, expected.ebp);
}

class SiteRegisters : public StartUp, public testing::WithParamInterface<SiteContract> {};

// The module runs its logic at each site (a list build, an advance with a
// title, a frame with the player tuned in), and the host code behind the
// site still finds every register as the code the module replaced leaves
// it.
TEST_P(SiteRegisters, TheHostCodeBehindTheSiteFindsEveryRegisterAsItsOwnCodeLeavesIt) {
    const SiteContract& contract = GetParam();
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3"})
        dir_.add_track(name);
    attach();
    // The list must exist before a track can be tuned in. The small numbers differ from the marked
    // registers of the call under test, so for the list build site a record left over from this
    // call cannot pass for the new one.
    standin::call_site(host::list_build_call_site, {1, 2, 3, 4, 5, 6, 7, 0});
    standin::tune_in();
    // At the list build site the routine has already run once, in the set-up above, so the check
    // is for one more run and not for a fixed number.
    const int runs_before = contract.host_routine ? contract.host_routine()->runs : 0;

    const standin::SiteCall call = standin::call_site(contract.site);

    if (contract.host_routine) {
        const standin::RoutineLog& log = *contract.host_routine();
        EXPECT_EQ(log.runs, runs_before + 1);
        // The host's routine gets the registers as they were at the call, although the module's
        // own code runs at the same site.
        expect_registers(log.seen, call.before);
    }
    expect_registers(standin::registers_behind(contract.site),
                     registers_behind(contract.site, call.before));
    EXPECT_EQ(call.after.esp, call.before.esp);
}

INSTANTIATE_TEST_SUITE_P(Sites, SiteRegisters, testing::ValuesIn(site_contracts),
                         [](const testing::TestParamInfo<SiteContract>& info) { return info.param.name; });

struct ScanCase {
    const char* name;
    const char* settings; // null: no settings file
    const char* expected_pattern;
    std::vector<std::string> expected_names;
};
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

const ScanCase scan_cases[] = {
    {"HostFolder", nullptr, "MP3\\*", {"host-a.mp3", "host-b.mp3"}},
    {"ConfiguredFolder", "directory \"tunes\\\"\r\n", "tunes\\*", {"mine.mp3"}},
};

class ListBuild : public StartUp, public testing::WithParamInterface<ScanCase> {};

TEST_P(ListBuild, ScansTheFolderStartUpLeftInTheHost) {
    // The file is left out altogether for the null case; the host then scans its own folder.
    if (GetParam().settings)
        dir_.write_file("tunebridge.cfg", GetParam().settings);
    // Both folders hold tracks in both cases, so the names in the list tell which folder was
    // scanned.
    dir_.add_track("host-b.mp3");
    dir_.add_track("host-a.mp3");
    dir_.add_track("mine.mp3", "tunes\\");
    attach();

    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(standin::last_scan_pattern(), GetParam().expected_pattern);
    std::vector<std::string> names = standin::host_list_names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, GetParam().expected_names);
}

INSTANTIATE_TEST_SUITE_P(Folders, ListBuild, testing::ValuesIn(scan_cases),
                         [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

TEST_F(StartUp, ModuleStaysLoadedAfterTheLoaderLetsGo) {
    attach();
    // Read while the module is certainly loaded. The address is used below to ask which module
    // owns it.
    const std::uintptr_t frame = standin::call_target(host::frame_call_site);
    // Gives up the reference that load_module() took. The host's code still calls into the module,
    // so if this unloaded it, the next frame would jump into unmapped memory.
    FreeLibrary(module_);

    HMODULE holder = nullptr;
    // The lookup goes by address, not by name, and leaves the reference count alone, so the
    // question itself does not keep the module loaded.
    EXPECT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCSTR>(frame), &holder));
    EXPECT_EQ(holder, module_);
    standin::call_site(host::frame_call_site);
    EXPECT_EQ(standin::per_frame_log().runs, 1);
}

} // namespace
