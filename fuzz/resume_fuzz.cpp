// Whole resume files: whatever the bytes, the reader stays within its
// record, and a point it reads composes into a file that reads back the same.
#include "library/resume_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResumePoint point;
    std::memset(&point, 0x5A, sizeof point);
    if (parse_resume_file(reinterpret_cast<const char*>(data), size, point) !=
        ResumeFileProblem::none)
        return 0;
    require(std::strlen(point.folder) > 0 && std::strlen(point.folder) < resume_path_room);
    require(std::strlen(point.track) > 0 && std::strlen(point.track) < resume_path_room);
    char text[2 * resume_file_most];
    const std::size_t length = compose_resume_file(point, text, sizeof text);
    require(length > 0 && length <= resume_file_most);
    ResumePoint again;
    require(parse_resume_file(text, length, again) == ResumeFileProblem::none);
    require(std::strcmp(again.folder, point.folder) == 0);
    require(std::strcmp(again.track, point.track) == 0);
    require(again.position_ms == point.position_ms);
    return 0;
}
