// The file writer on its own, under Wine: each case is a process of its own,
// as the writer's outputs and thread are the process's.
#include "writer/file_writer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Written {
    std::atomic<int> calls{0};
    std::atomic<int> last{0};
    std::atomic<DWORD> thread{0};
    std::atomic<int> failures_left{0};
    std::vector<bool> last_tries;
    HANDLE gate = nullptr; // the first write waits for it, when set
    int ended = -1;
    bool ended_written = false;
};
Written w;

bool counting_write(void*, const void* state, bool last_try) {
    if (w.gate != nullptr && w.calls == 0)
        WaitForSingleObject(w.gate, 5000);
    ++w.calls;
    w.thread = GetCurrentThreadId();
    w.last_tries.push_back(last_try);
    if (w.failures_left > 0) {
        --w.failures_left;
        return false;
    }
    w.last = *static_cast<const int*>(state);
    return true;
}

void counting_end(void*, const void* last, bool written) {
    w.ended = last != nullptr ? *static_cast<const int*>(last) : 0;
    w.ended_written = written;
}

int add_counted() {
    return add_writer_output(WriterOutput{nullptr, counting_write, counting_end}, sizeof(int));
}

void give(int output, int value) {
    *static_cast<int*>(writer_state(output)) = value;
    hand_over(output);
}

bool wait_for(const std::atomic<int>& value, int wanted) {
    for (int i = 0; i < 300 && value != wanted; ++i)
        Sleep(10);
    return value == wanted;
}

TEST(FileWriter, BeforeTheStartAStateIsWrittenAtOnceOnTheCaller) {
    const int output = add_counted();
    ASSERT_GE(output, 0);
    give(output, 7);
    EXPECT_EQ(w.calls, 1);
    EXPECT_EQ(w.last, 7);
    EXPECT_EQ(w.thread, GetCurrentThreadId());
    end_writer(false);
    EXPECT_EQ(w.ended, 7);
    EXPECT_TRUE(w.ended_written);
}

TEST(FileWriter, ABurstWritesTheLastStateOnItsOwnThread) {
    const int output = add_counted();
    w.gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    allow_writer_start();
    give(output, 1);
    // The worker holds the first state while 49 more come.
    for (int value = 2; value <= 50; ++value)
        give(output, value);
    SetEvent(w.gate);
    ASSERT_TRUE(wait_for(w.last, 50));
    Sleep(100);
    // The first state (or the last already, when the thread started late),
    // then the last: nothing between.
    EXPECT_LE(w.calls, 2);
    EXPECT_NE(w.thread, GetCurrentThreadId());
    EXPECT_NE(writer_wake(), WriterWake::none);
}

TEST(FileWriter, AFailedWriteIsTriedAgainWithTheLatestState) {
    const int output = add_counted();
    allow_writer_start();
    w.failures_left = 3;
    give(output, 1);
    give(output, 2);
    ASSERT_TRUE(wait_for(w.last, 2));
    Sleep(200);
    EXPECT_LE(w.calls, 5);
    // A write that never goes through: 30 more tries, the last of them said.
    w.calls = 0;
    w.last_tries.clear();
    w.failures_left = 1000;
    give(output, 3);
    Sleep(2500);
    EXPECT_EQ(w.calls, 31);
    ASSERT_EQ(w.last_tries.size(), 31u);
    EXPECT_TRUE(w.last_tries.back());
    EXPECT_EQ(std::count(w.last_tries.begin(), w.last_tries.end(), true), 1);
    EXPECT_EQ(w.last, 2);
}

// The game ends while the worker is in a write and another state waits: the
// ending thread gets the one that waits, not yet written.
TEST(FileWriter, TheEndGetsTheLastStateAndWhetherItWasWritten) {
    const int output = add_counted();
    w.gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    allow_writer_start();
    give(output, 1);
    ASSERT_TRUE(wait_for(w.calls, 0));
    Sleep(50);
    give(output, 2);
    end_writer(true);
    EXPECT_EQ(w.ended, 2);
    EXPECT_FALSE(w.ended_written);
    SetEvent(w.gate);
}

std::string read_all(const std::wstring& path) {
    const HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return "(missing)";
    char bytes[256];
    DWORD got = 0;
    ReadFile(f, bytes, sizeof bytes, &got, nullptr);
    CloseHandle(f);
    return std::string(bytes, got);
}

// A whole file handed over as bytes: replaced whole, the latest winning, and
// at the end the state not yet written is.
TEST(FileWriter, AWholeFileOutput) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tunebridge-writer-" +
                              std::to_wstring(GetCurrentProcessId()) + L".resume";
    const int output = add_file_output(path.c_str(), 16, nullptr);
    ASSERT_GE(output, 0);
    allow_writer_start();
    for (const char* text : {"first", "second", "a text longer than sixteen bytes"}) {
        std::strcpy(file_output_room(output), "");
        std::memcpy(file_output_room(output), text, std::min<std::size_t>(std::strlen(text), 16));
        hand_over_file(output, std::strlen(text));
    }
    for (int i = 0; i < 300 && read_all(path) != "a text longer th"; ++i)
        Sleep(10);
    EXPECT_EQ(read_all(path), "a text longer th") << "cut to its room";
    EXPECT_EQ(GetFileAttributesW((path + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    end_writer(false);
    std::memcpy(file_output_room(output), "late", 4);
    DeleteFileW(path.c_str());
}

} // namespace
