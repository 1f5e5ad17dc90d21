// One worker thread writes the files the game's run keeps up to date, so
// that the game's thread never waits on a disk. Each output hands over a
// whole state: the worker writes the latest one it finds, so a burst of
// changes writes only the last. The game's thread copies its state into a
// buffer of the output's own and publishes it with one atomic exchange; no
// file call and no allocation after the output's first.
#pragma once

#include <cstddef>

struct ReplaceResult {
    bool done;
    bool short_write;
    unsigned long error;
};

struct WriterOutput {
    void* context;
    // On the worker's thread: writes the files for state. False when a
    // write failed for a cause that may pass (a reader holding the file):
    // it is tried again a moment later, with the latest state by then.
    // last_try: no try follows for this state.
    bool (*write)(void* context, const void* state, bool last_try);
    // On the thread that ends the game, once the worker is gone: writes the
    // output's files as the game leaves them, for the last state handed over
    // (null when none was), written tells whether the worker wrote it
    // already. It must not allocate nor log: another thread may have been
    // stopped holding the heap, or the log.
    void (*end)(void* context, const void* last, bool written);
};

// The now-playing file, the stream files, the resume file and the library
// cache, and room for two more.
inline constexpr int writer_outputs_most = 6;

// Adds an output whose states take state_size bytes (three buffers, from the
// heap). Returns its number, or -1 when the outputs or the heap ran out.
int add_writer_output(const WriterOutput& output, std::size_t state_size);

// The buffer the game's thread fills whole before each hand_over; another
// one after each.
void* writer_state(int output);

// The buffer writer_state gave, filled, goes to the worker. The worker is
// started at the first hand-over after allow_writer_start; before it (at
// start-up, inside the loader's lock) the state is written at once, on the
// calling thread, and once.
void hand_over(int output);

// From the first frame on (never inside the loader's lock), the worker may
// start.
void allow_writer_start();

// Whether a hand_over now writes at once, on the calling thread: until
// allow_writer_start.
bool writer_writes_at_once();

// The game ends, or the module goes: a worker still running is stopped
// (process_ends: it is gone already), then each output writes its end.
void end_writer(bool process_ends);

// An output of a whole file at path (copied), from bytes the game's thread
// puts in file_output_room, at most most_bytes: the latest handed over wins.
// At the game's end a state not yet written is written then. failed, when
// given, runs on the worker for a write that failed (see WriterOutput's
// write: false while it is worth trying again); without it the write is
// tried again and nothing is logged. Returns the output's number, or -1.
int add_file_output(const wchar_t* path, std::size_t most_bytes,
                    bool (*failed)(const wchar_t* path, const ReplaceResult& result,
                                   bool last_try));
char* file_output_room(int output);
void hand_over_file(int output, std::size_t count);

// How the game's thread wakes the worker: WakeByAddressSingle where the
// system has it, else an event.
enum class WriterWake { none, address, event };
WriterWake writer_wake();

// Replaces path with bytes as a whole: they go to temp beside it, which
// then takes its place, so that a reader sees the old file or the new one,
// never a part. False with the system's error (short_write for a write that
// fell short: a full disk) when it failed.
ReplaceResult replace_whole_file(const wchar_t* path, const wchar_t* temp, const void* bytes,
                                 std::size_t count);

// The temporary file a whole file is written to first: path and ".tmp",
// into out, which has room for temp_suffix_units more than path.
inline constexpr std::size_t temp_suffix_units = 4;
void temp_path_beside(const wchar_t* path, wchar_t* out);

// replace_whole_file at the game's end, through a temporary file of its
// own beside path: the worker, stopped with the process in the middle of a
// write, may still hold the usual one open.
ReplaceResult replace_whole_file_at_end(const wchar_t* path, const void* bytes, std::size_t count);
