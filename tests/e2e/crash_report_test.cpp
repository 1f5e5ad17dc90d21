// Crashes that nothing catches, for the words the test program gives them:
// each is run on its own by the test of its name in CMakeLists.txt, which
// reads those words, and is left out of the discovered tests.
#include <gtest/gtest.h>

namespace {

volatile int depth_reached = 0;

// Each call takes a frame of the stack until none is left.
int overflow(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    depth_reached = depth;
    return depth_reached >= 0 ? overflow(depth + 1) + frame[0] : 0;
}

TEST(CrashReport, StackOverflow) {
    EXPECT_EQ(overflow(0), 0);
}

volatile int* volatile nowhere = nullptr;

TEST(CrashReport, AccessViolation) {
    EXPECT_EQ(*nowhere, 0);
}

} // namespace
