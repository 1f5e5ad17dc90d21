// The module to load comes as the one argument left after GoogleTest's own.
#include "standin/standin.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A crash that GoogleTest does not catch (on another thread, or with the
// stack broken) ends the process at once, saying which test it was in.
LONG WINAPI report_crash(EXCEPTION_POINTERS* exception) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "crashed in %s.%s: exception 0x%08lX at %p\n",
                 test != nullptr ? test->test_suite_name() : "(no test)",
                 test != nullptr ? test->name() : "", exception->ExceptionRecord->ExceptionCode,
                 exception->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char** argv) {
    SetUnhandledExceptionFilter(report_crash);
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) {
        standin::set_module_path(argv[1]);
    }
    return RUN_ALL_TESTS();
}
