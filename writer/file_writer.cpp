#include "writer/file_writer.h"

#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <utility>

namespace {

// A write that failed is tried again this often, this many times at most;
// then the output waits for its next state.
constexpr DWORD retry_pause_ms = 50;
constexpr int retries_most = 30;

// Three buffers an output: the game's thread fills one, the worker writes
// one, and the third is the latest handed over, which either side takes by
// exchanging it for its own.
constexpr unsigned fresh = 4; // with the index in pending: not yet taken

struct Output {
    WriterOutput output;
    char* buffers[3];
    unsigned filling; // the game's thread's
    unsigned pending; // exchanged by both
    unsigned writing; // the worker's
    bool written_once;
    int retries_left;
    // Hand-overs counted, and the count the last state written was taken
    // at: the two are equal when the latest state is on disk. A count, not a
    // flag: a flag the worker sets after a write could land after a newer
    // hand-over had cleared it, and the game's end would skip that state.
    LONG handed;
    LONG written;
};

Output outputs[writer_outputs_most];
int output_count = 0;

// Bumped by each hand-over; the worker sleeps on it.
volatile LONG signal_count = 0;
// Whether the worker may be asleep: the game's thread wakes it only then.
volatile LONG worker_waits = 0;
bool may_start = false;
volatile LONG worker_started = 0;
volatile LONG stop_asked = 0;
HANDLE wake_event = nullptr;
HANDLE stopped_event = nullptr;

using WaitOnAddressCall = BOOL(WINAPI*)(volatile void*, void*, SIZE_T, DWORD);
using WakeByAddressCall = void(WINAPI*)(void*);
WaitOnAddressCall wait_on_address = nullptr;
WakeByAddressCall wake_by_address = nullptr;
WriterWake wake = WriterWake::none;

void find_wake() {
    // Windows 8 on: in the synchronization API set, which kernelbase (and
    // Wine's) holds.
    const HMODULE base = GetModuleHandleW(L"kernelbase.dll");
    if (base != nullptr) {
        wait_on_address = reinterpret_cast<WaitOnAddressCall>(
            reinterpret_cast<void*>(GetProcAddress(base, "WaitOnAddress")));
        wake_by_address = reinterpret_cast<WakeByAddressCall>(
            reinterpret_cast<void*>(GetProcAddress(base, "WakeByAddressSingle")));
    }
    if (wait_on_address != nullptr && wake_by_address != nullptr) {
        wake = WriterWake::address;
        return;
    }
    wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    wake = wake_event != nullptr ? WriterWake::event : WriterWake::none;
}

void sleep_until_signal(LONG seen, DWORD timeout) {
    __atomic_store_n(&worker_waits, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&signal_count, __ATOMIC_SEQ_CST) == seen) {
        if (wake == WriterWake::address)
            wait_on_address(&signal_count, &seen, sizeof seen, timeout);
        else if (wake == WriterWake::event)
            WaitForSingleObject(wake_event, timeout);
        else
            Sleep(timeout == INFINITE ? 10 : timeout);
    }
    __atomic_store_n(&worker_waits, 0, __ATOMIC_SEQ_CST);
}

// The latest state of o, taken by the worker; false when none is new.
bool take_fresh(Output& o) {
    if ((__atomic_load_n(&o.pending, __ATOMIC_ACQUIRE) & fresh) == 0)
        return false;
    o.writing = __atomic_exchange_n(&o.pending, o.writing, __ATOMIC_ACQ_REL) & ~fresh;
    return true;
}

DWORD WINAPI work(void*) {
    for (;;) {
        const LONG seen = __atomic_load_n(&signal_count, __ATOMIC_SEQ_CST);
        if (__atomic_load_n(&stop_asked, __ATOMIC_ACQUIRE) != 0)
            break;
        bool retrying = false;
        // An output may be added while the worker runs (a reload that names
        // a file): it counts once it is whole.
        const int count = __atomic_load_n(&output_count, __ATOMIC_ACQUIRE);
        for (int i = 0; i < count; ++i) {
            Output& o = outputs[i];
            // Read before the take: the state taken is at least this new.
            const LONG taken_at = __atomic_load_n(&o.handed, __ATOMIC_ACQUIRE);
            const bool new_state = take_fresh(o);
            if (!new_state && o.retries_left == 0)
                continue;
            o.retries_left = new_state ? retries_most : o.retries_left - 1;
            const bool done =
                o.output.write(o.output.context, o.buffers[o.writing], o.retries_left == 0);
            if (done)
                o.retries_left = 0;
            if (done)
                __atomic_store_n(&o.written, taken_at, __ATOMIC_RELEASE);
            retrying = retrying || o.retries_left > 0;
        }
        sleep_until_signal(seen, retrying ? retry_pause_ms : INFINITE);
    }
    SetEvent(stopped_event);
    return 0;
}

void start_worker() {
    if (__atomic_exchange_n(&worker_started, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    find_wake();
    stopped_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE thread = CreateThread(nullptr, 256 * 1024, work, nullptr,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        __atomic_store_n(&worker_started, 0, __ATOMIC_RELEASE);
        return;
    }
    CloseHandle(thread);
}

} // namespace

int add_writer_output(const WriterOutput& output, std::size_t state_size) {
    if (output_count == writer_outputs_most)
        return -1;
    char* room = static_cast<char*>(std::calloc(3, state_size));
    if (room == nullptr)
        return -1;
    Output& o = outputs[output_count];
    o.output = output;
    for (unsigned k = 0; k < 3; ++k)
        o.buffers[k] = room + k * state_size;
    o.filling = 0;
    o.pending = 1;
    o.writing = 2;
    o.written_once = false;
    o.retries_left = 0;
    o.handed = 0;
    o.written = 0;
    // The worker reads the count after the output is whole.
    __atomic_store_n(&output_count, output_count + 1, __ATOMIC_RELEASE);
    return output_count - 1;
}

void* writer_state(int output) {
    Output& o = outputs[output];
    return o.buffers[o.filling];
}

void hand_over(int output) {
    Output& o = outputs[output];
    o.written_once = true;
    if (!may_start) {
        // Nothing else writes yet; the state stays the latest one.
        ++o.handed;
        if (o.output.write(o.output.context, o.buffers[o.filling], true))
            o.written = o.handed;
        std::swap(o.filling, o.writing);
        return;
    }
    o.filling = __atomic_exchange_n(&o.pending, o.filling | fresh, __ATOMIC_ACQ_REL) & ~fresh;
    // Counted after the exchange: a worker that sees the count sees the
    // state too.
    __atomic_add_fetch(&o.handed, 1, __ATOMIC_ACQ_REL);
    __atomic_add_fetch(&signal_count, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&worker_started, __ATOMIC_ACQUIRE) == 0) {
        start_worker();
        return;
    }
    // One wake for the hand-overs of a frame: the worker, once awake, takes
    // every output's latest state.
    if (__atomic_exchange_n(&worker_waits, 0, __ATOMIC_SEQ_CST) == 0)
        return;
    if (wake == WriterWake::address)
        wake_by_address(const_cast<LONG*>(&signal_count));
    else if (wake == WriterWake::event)
        SetEvent(wake_event);
}

void allow_writer_start() {
    may_start = true;
}

bool writer_writes_at_once() {
    return !may_start;
}

void end_writer(bool process_ends) {
    if (__atomic_load_n(&worker_started, __ATOMIC_ACQUIRE) != 0 && !process_ends &&
        stopped_event != nullptr) {
        __atomic_store_n(&stop_asked, 1, __ATOMIC_RELEASE);
        __atomic_add_fetch(&signal_count, 1, __ATOMIC_SEQ_CST);
        if (wake == WriterWake::address)
            wake_by_address(const_cast<LONG*>(&signal_count));
        else if (wake == WriterWake::event)
            SetEvent(wake_event);
        // The worker ends its write in progress; it needs no lock of the
        // loader's for that.
        WaitForSingleObject(stopped_event, 5000);
    }
    for (int i = 0; i < output_count; ++i) {
        Output& o = outputs[i];
        const void* last = nullptr;
        if (o.written_once) {
            const unsigned pending = __atomic_load_n(&o.pending, __ATOMIC_ACQUIRE);
            last = o.buffers[(pending & fresh) != 0 ? pending & ~fresh : o.writing];
        }
        o.output.end(o.output.context, last,
                     __atomic_load_n(&o.written, __ATOMIC_ACQUIRE) ==
                         __atomic_load_n(&o.handed, __ATOMIC_ACQUIRE));
    }
    output_count = 0;
}

namespace {

constexpr wchar_t temp_suffix[] = L".tmp";
static_assert(sizeof temp_suffix / sizeof *temp_suffix == temp_suffix_units + 1);
// The game's end writes through a temporary file of its own: a worker
// stopped with the process may still hold the other one open.
constexpr wchar_t end_temp_suffix[] = L".end.tmp";
constexpr std::size_t path_most = 32768;

// A whole file's output: its path and what it is to hold.
struct FileOutput {
    wchar_t* path;
    wchar_t* temp;
    std::size_t most_bytes;
    bool (*failed)(const wchar_t* path, const ReplaceResult& result, bool last_try);
};
FileOutput files[writer_outputs_most];

struct FileState {
    std::size_t count;
    char bytes[1];
};

bool write_whole(void* context, const void* state, bool last_try) {
    const FileOutput& f = *static_cast<const FileOutput*>(context);
    const FileState& s = *static_cast<const FileState*>(state);
    const ReplaceResult result = replace_whole_file(f.path, f.temp, s.bytes, s.count);
    if (result.done)
        return true;
    return f.failed != nullptr ? f.failed(f.path, result, last_try) : false;
}

void end_whole(void* context, const void* last, bool written) {
    if (last == nullptr || written)
        return;
    const FileOutput& f = *static_cast<const FileOutput*>(context);
    const FileState& s = *static_cast<const FileState*>(last);
    replace_whole_file_at_end(f.path, s.bytes, s.count);
}

// path with suffix (its zero included) at out; returns what follows it.
wchar_t* put_path(wchar_t* out, const wchar_t* path, std::size_t length, const wchar_t* suffix,
                  std::size_t suffix_units) {
    std::memcpy(out, path, length * sizeof *path);
    std::memcpy(out + length, suffix, suffix_units * sizeof *suffix);
    return out + length + suffix_units;
}

} // namespace

int add_file_output(const wchar_t* path, std::size_t most_bytes,
                    bool (*failed)(const wchar_t* path, const ReplaceResult& result,
                                   bool last_try)) {
    if (output_count == writer_outputs_most)
        return -1;
    const std::size_t length = wcsnlen(path, path_most);
    if (length == path_most)
        return -1;
    FileOutput& f = files[output_count];
    constexpr wchar_t no_suffix[] = L"";
    constexpr std::size_t suffix = sizeof temp_suffix / sizeof *temp_suffix;
    f.path = static_cast<wchar_t*>(std::malloc((2 * length + 1 + suffix) * sizeof *path));
    if (f.path == nullptr)
        return -1;
    f.temp = put_path(f.path, path, length, no_suffix, 1);
    temp_path_beside(path, f.temp);
    f.most_bytes = most_bytes;
    f.failed = failed;
    const int output = add_writer_output(WriterOutput{&f, write_whole, end_whole},
                                         offsetof(FileState, bytes) + most_bytes);
    if (output < 0)
        std::free(f.path);
    return output;
}

char* file_output_room(int output) {
    return static_cast<FileState*>(writer_state(output))->bytes;
}

void hand_over_file(int output, std::size_t count) {
    FileState& s = *static_cast<FileState*>(writer_state(output));
    s.count = count < files[output].most_bytes ? count : files[output].most_bytes;
    hand_over(output);
}

WriterWake writer_wake() {
    return wake;
}

ReplaceResult replace_whole_file(const wchar_t* path, const wchar_t* temp, const void* bytes,
                                 std::size_t count) {
    ReplaceResult result{false, false, 0};
    const HANDLE file =
        CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result.error = GetLastError();
        return result;
    }
    DWORD done = 0;
    const bool whole =
        count == 0 ||
        (WriteFile(file, bytes, static_cast<DWORD>(count), &done, nullptr) && done == count);
    result.error = GetLastError();
    result.short_write = !whole;
    CloseHandle(file);
    if (whole && MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING)) {
        result.done = true;
        return result;
    }
    if (whole)
        result.error = GetLastError();
    DeleteFileW(temp);
    return result;
}

void temp_path_beside(const wchar_t* path, wchar_t* out) {
    put_path(out, path, std::wcslen(path), temp_suffix, sizeof temp_suffix / sizeof *temp_suffix);
}

ReplaceResult replace_whole_file_at_end(const wchar_t* path, const void* bytes, std::size_t count) {
    // One thread ends the game, once: the room need not be on its stack.
    constexpr std::size_t end_suffix = sizeof end_temp_suffix / sizeof *end_temp_suffix;
    static wchar_t temp[path_most + end_suffix];
    const std::size_t length = wcsnlen(path, path_most);
    if (length == path_most)
        return {false, false, ERROR_FILENAME_EXCED_RANGE};
    put_path(temp, path, length, end_temp_suffix, end_suffix);
    return replace_whole_file(path, temp, bytes, count);
}
