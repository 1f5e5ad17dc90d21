#include "log/log.h"

#include <gtest/gtest.h>

namespace {

// The log never reaches its limit: after any line that fits, the line that
// says it is full still fits under it.
TEST(LogRoom, KeepsRoomForTheLastLine) {
    constexpr std::size_t full = sizeof log_full_line - 1;
    struct Case {
        std::size_t written;
        std::size_t length;
        bool fits;
    } cases[] = {
        {0, 2, true},
        {0, log_size_limit - full - 1, true},
        {0, log_size_limit - full, false},
        {log_size_limit - full - 11, 10, true},
        {log_size_limit - full - 10, 10, false},
        {log_size_limit - full - 10, 9, true},
        {log_size_limit, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fits_in_log(c.written, c.length), c.fits) << c.written << " + " << c.length;
}

} // namespace
