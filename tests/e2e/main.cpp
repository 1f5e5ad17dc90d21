// The module to load comes as the one argument left after GoogleTest's own.
#include "standin/standin.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A crash that GoogleTest does not catch (on another thread, or with the
// stack broken) ends the process at once, saying which test it was in. The
// words are written by a thread of their own, waiting from the start: the
// crashed thread's stack may be spent (a stack overflow, where a call of
// printf there crashes again, silently).
HANDLE crash_seen = nullptr;
LONG crashes = 0;
DWORD crash_code = 0;
void* crash_address = nullptr;

void report_crash() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "crashed in %s.%s: exception 0x%08lX at %p\n",
                 test != nullptr ? test->test_suite_name() : "(no test)",
                 test != nullptr ? test->name() : "", crash_code, crash_address);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
}

DWORD WINAPI crash_reporter(LPVOID) {
    WaitForSingleObject(crash_seen, INFINITE);
    report_crash();
    return 0;
}

LONG WINAPI note_crash(EXCEPTION_POINTERS* exception) {
    if (InterlockedIncrement(&crashes) == 1) {
        crash_code = exception->ExceptionRecord->ExceptionCode;
        crash_address = exception->ExceptionRecord->ExceptionAddress;
        if (crash_seen == nullptr)
            report_crash();
        SetEvent(crash_seen);
    }
    Sleep(INFINITE);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char** argv) {
    crash_seen = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (crash_seen != nullptr &&
        CreateThread(nullptr, 0, crash_reporter, nullptr, 0, nullptr) == nullptr)
        crash_seen = nullptr;
    SetUnhandledExceptionFilter(note_crash);
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) {
        standin::set_module_path(argv[1]);
    }
    return RUN_ALL_TESTS();
}
