// The stand-in host on its own, without the module: the tests of the module
// are only as good as the host they run in.
#include "module/host.h"
#include "standin/standin.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Standin, HostCodeRunsAndKeepsTheCalleeSavedRegisters) {
    standin::install();
    standin::WorkDir dir;
    dir.add_track("b.mp3");
    dir.add_track("a.mp3");
    dir.write_file("MP3\\notes.txt", "not a track");

    const auto frame = standin::call_site(host::frame_call_site);
    EXPECT_EQ(standin::per_frame_log().runs, 1);
    EXPECT_EQ(standin::per_frame_log().seen.ecx, standin::marked_registers.ecx);

    const auto list = standin::call_site(host::list_build_call_site);
    EXPECT_EQ(standin::list_building_log().runs, 1);
    EXPECT_EQ(standin::list_building_log().seen.ecx, standin::marked_registers.ecx);
    EXPECT_EQ(standin::last_scan_pattern(), "MP3\\*.mp3");
    EXPECT_EQ(standin::host_list_names(), (std::vector<std::string>{"a.mp3", "b.mp3"}));
    EXPECT_EQ(host::at<std::uint32_t>(host::track_count), 2u);

    const auto advance = standin::call_site(host::advance_site);
    EXPECT_EQ(host::at<std::uint32_t>(host::current_track_index), 1u);

    for (const auto& call : {frame, list, advance}) {
        EXPECT_EQ(call.after.ebx, call.before.ebx);
        EXPECT_EQ(call.after.esi, call.before.esi);
        EXPECT_EQ(call.after.edi, call.before.edi);
        EXPECT_EQ(call.after.ebp, call.before.ebp);
        EXPECT_EQ(call.after.esp, call.before.esp);
    }
}

TEST(Standin, PagesHaveTheProtectionsOfAnExecutable) {
    standin::install();
    EXPECT_EQ(standin::protection_at(host::frame_call_site), DWORD{PAGE_EXECUTE_READ});
    EXPECT_EQ(standin::protection_at(host::folder_length_site), DWORD{PAGE_EXECUTE_READ});
    EXPECT_EQ(standin::protection_at(host::default_folder_name), DWORD{PAGE_READONLY});
    EXPECT_EQ(standin::protection_at(host::title_buffer), DWORD{PAGE_READONLY});
    EXPECT_EQ(standin::protection_at(host::layout_middle), DWORD{PAGE_READWRITE});
    EXPECT_EQ(standin::protection_at(host::stream_query_slot), DWORD{PAGE_READWRITE});
    EXPECT_EQ(standin::protection_at(host::folder_text), DWORD{PAGE_READWRITE});
    EXPECT_EQ(standin::protection_at(standin::range_end - 1), DWORD{PAGE_READWRITE});
    EXPECT_STREQ(&host::at<const char>(host::default_folder_name), "MP3\\");
}

TEST(Standin, OtherPluginHookRunsBeforeTheHostRoutine) {
    standin::install();
    standin::install_other_plugin_hook();
    EXPECT_EQ(standin::call_target(host::frame_call_site), standin::other_plugin_routine());

    standin::call_site(host::frame_call_site);
    standin::call_site(host::frame_call_site);
    EXPECT_EQ(standin::other_plugin_runs(), 2);
    EXPECT_EQ(standin::per_frame_log().runs, 2);
    EXPECT_EQ(standin::per_frame_log().seen.ecx, standin::marked_registers.ecx);
}

TEST(Standin, StreamRoutinesAreReachedThroughTheirSlots) {
    standin::install();
    using Query = std::int32_t(__stdcall*)(std::uint32_t, std::int32_t*, std::int32_t*);
    using SetPosition = std::int32_t(__stdcall*)(std::uint32_t, std::int32_t);
    standin::set_stream_length(1234);
    std::int32_t length = 0, other = 7;
    reinterpret_cast<Query>(host::at<std::uintptr_t>(host::stream_query_slot))(11, &length, &other);
    reinterpret_cast<SetPosition>(host::at<std::uintptr_t>(host::stream_position_slot))(12, -5);

    EXPECT_EQ(length, 1234);
    ASSERT_EQ(standin::stream_queries().size(), 1u);
    EXPECT_EQ(standin::stream_queries()[0].handle, 11u);
    ASSERT_EQ(standin::stream_positions().size(), 1u);
    EXPECT_EQ(standin::stream_positions()[0].handle, 12u);
    EXPECT_EQ(standin::stream_positions()[0].position, -5);
    EXPECT_EQ(host::at<std::uint32_t>(host::stream_handle), standin::stream_handle_value);
}

TEST(Standin, KeyPressIsReportedOnceByGetAsyncKeyState) {
    standin::use_own_desktop();
    GetAsyncKeyState(VK_F5);
    standin::press_key(VK_F5);
    EXPECT_EQ(GetAsyncKeyState(VK_F5) & 1, 1);
    EXPECT_EQ(GetAsyncKeyState(VK_F5) & 1, 0);
}

} // namespace
