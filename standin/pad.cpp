// The test program's side of the stand-in XInput DLL.
#include "standin/standin.h"

#include <cstdio>
#include <cstdlib>

namespace standin {
namespace {

using Connect = void (*)(DWORD user, BOOL connected);
using Set = void (*)(DWORD user, WORD buttons, BYTE left_trigger, BYTE right_trigger);
using Calls = LONG (*)();

// F must match the export's real signature, since the cast checks nothing. The static handle
// exists once per F, so each function type loads the library on its first use and reuses it
// afterwards.
template <typename F>
F pad_function(const char* name) {
    static const HMODULE library = LoadLibraryA("xinput1_4.dll");
    // A missing library and a missing export both end as null here, so one message and abort cover
    // both.
    const FARPROC found = library != nullptr ? GetProcAddress(library, name) : nullptr;
    if (found == nullptr) {
        std::fprintf(stderr, "stand-in: no stand-in XInput (%s); is xinput1_4=n overridden?\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(reinterpret_cast<void*>(found));
}

} // namespace

void connect_pad(DWORD user, bool connected) {
    pad_function<Connect>("standin_pad_connect")(user, connected);
}

void set_pad(DWORD user, WORD buttons, BYTE left_trigger, BYTE right_trigger) {
    pad_function<Set>("standin_pad_set")(user, buttons, left_trigger, right_trigger);
}

long pad_queries() {
    return pad_function<Calls>("standin_pad_calls")();
}

} // namespace standin
