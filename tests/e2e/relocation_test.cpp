// The module runs wherever the loader puts it: with its preferred base taken,
// the loader moves it, and every call the host makes into it still lands.
#include "host/host.h"
#include "standin/standin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>

namespace {

// The image base and size the module's file asks for.
standin::Span preferred_image() {
    // The NT headers are read in their 32-bit layout from the offset that e_lfanew gives. A file
    // that cannot be opened or is too short yields a zero length, which the test asserts against
    // before it reserves anything.
    IMAGE_DOS_HEADER dos = {};
    IMAGE_NT_HEADERS32 nt = {};
    std::FILE* file = std::fopen(standin::module_path().c_str(), "rb");
    if (file == nullptr) {
        return {0, 0};
    }
    const bool read = std::fread(&dos, sizeof dos, 1, file) == 1 &&
                      std::fseek(file, dos.e_lfanew, SEEK_SET) == 0 &&
                      std::fread(&nt, sizeof nt, 1, file) == 1;
    std::fclose(file);
    return read ? standin::Span{nt.OptionalHeader.ImageBase, nt.OptionalHeader.SizeOfImage}
                : standin::Span{0, 0};
}

TEST(Relocated, EveryEntryWorksAwayFromThePreferredBase) {
    standin::install();
    standin::WorkDir dir;
    dir.add_track("only.mp3");
    const standin::Span preferred = preferred_image();
    ASSERT_NE(preferred.length, 0u);
    // The range must be reserved before the module is loaded, for that is what forces the loader
    // to choose another base. Reserving without committing is enough, and the range is never
    // released here.
    ASSERT_NE(VirtualAlloc(reinterpret_cast<void*>(preferred.address), preferred.length,
                           MEM_RESERVE, PAGE_NOACCESS),
              nullptr);

    HMODULE module = standin::load_module();
    ASSERT_NE(module, nullptr);
    // A module handle is its base address, so this proves that the module really moved; without it
    // the checks below could pass at the preferred base.
    ASSERT_NE(reinterpret_cast<std::uintptr_t>(module), preferred.address);
    const standin::Span image = standin::module_image(module);
    for (std::uintptr_t site :
         {host::list_build_call_site, host::advance_site, host::frame_call_site}) {
        const std::uintptr_t target = standin::call_target(site);
        EXPECT_GE(target, image.address) << std::hex << site;
        EXPECT_LT(target, image.address + image.length) << std::hex << site;
    }

    // The list comes first because the advance needs a track to move to. With one track it wraps
    // to index 0, whose title is the file name.
    standin::call_site(host::list_build_call_site);
    EXPECT_EQ(standin::list_building_log().runs, 1);
    EXPECT_EQ(host::at<std::uint32_t>(host::track_count), 1u);
    standin::call_site(host::frame_call_site);
    EXPECT_EQ(standin::per_frame_log().runs, 1);
    standin::call_site(host::advance_site);
    EXPECT_EQ(std::wcscmp(reinterpret_cast<const wchar_t*>(host::title_buffer), L"only.mp3"), 0);
}

} // namespace
