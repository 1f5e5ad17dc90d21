// Protection changes that fail, as they would on memory the process may not
// re-protect: KERNEL32's VirtualProtect is redirected (for the rest of the
// process) to a routine that refuses one span and passes everything else
// straight to the system call, so no trampoline back into the original is
// needed.
#include "standin/standin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace standin {
namespace {

using NtProtectVirtualMemory = LONG(NTAPI*)(HANDLE, PVOID*, SIZE_T*, ULONG, ULONG*);

NtProtectVirtualMemory nt_protect;
Span refused;

BOOL WINAPI refusing_virtual_protect(LPVOID address, SIZE_T size, DWORD protection, PDWORD previous) {
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    if (begin < refused.address + refused.length && refused.address < begin + size) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    PVOID base = address;
    SIZE_T length = size;
    ULONG old = 0;
    const LONG status = nt_protect(GetCurrentProcess(), &base, &length, protection, &old);
    if (status < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *previous = old;
    return TRUE;
}

} // namespace

void refuse_protection_changes(const Span& span) {
    refused = span;
    if (nt_protect != nullptr)
        return;
    nt_protect = reinterpret_cast<NtProtectVirtualMemory>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtProtectVirtualMemory")));
    auto* entry = reinterpret_cast<std::uint8_t*>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "VirtualProtect")));
    DWORD previous;
    if (nt_protect == nullptr || entry == nullptr ||
        !VirtualProtect(entry, 5, PAGE_EXECUTE_READWRITE, &previous)) {
        std::fprintf(stderr, "stand-in: cannot redirect VirtualProtect\n");
        std::abort();
    }
    const auto displacement = static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(&refusing_virtual_protect) - (reinterpret_cast<std::uintptr_t>(entry) + 5));
    entry[0] = 0xE9;
    std::memcpy(entry + 1, &displacement, 4);
    VirtualProtect(entry, 5, previous, &previous);
    FlushInstructionCache(GetCurrentProcess(), entry, 5);
}

} // namespace standin
