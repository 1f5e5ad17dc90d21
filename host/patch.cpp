/*
 * Changes and inspects the host's memory in place. The write helpers end in patch_bytes, which
 * alone touches page protection, while holds asks is_readable before it compares a byte.
 * read_call_target undoes the arithmetic of write_call, so a call's present target can be read
 * before its site is overwritten.
 */
#include "host/patch.h"

#include <windows.h>

#include <cstring>

#include "host/host.h"

bool patch_bytes(std::uintptr_t address, const void* bytes, std::size_t count) {
    void* target = reinterpret_cast<void*>(address);
    DWORD previous;
    // Memory that stays protected is never written: the write would fault
    // inside the host.
    if (!VirtualProtect(target, count, PAGE_EXECUTE_READWRITE, &previous)) {
        return false;
    }
    std::memcpy(target, bytes, count);
    DWORD lifted;
    // VirtualProtect fails without a place for the old protection, so lifted is passed although
    // its value is not used.
    VirtualProtect(target, count, previous, &lifted);
    // Without this the processor might still run instructions it fetched before the write.
    FlushInstructionCache(GetCurrentProcess(), target, count);
    return true;
}

void write_instruction(std::uintptr_t site, std::uint8_t opcode, std::uint32_t operand,
                       std::size_t length) {
    std::uint8_t code[16];
    code[0] = opcode;
    std::memcpy(code + 1, &operand, sizeof operand);
    // A length of 5 pads nothing and 6 adds one no-operation. Below 5 the subtraction would wrap,
    // and above 16 the buffer would overflow.
    std::memset(code + 5, host::nop_opcode, length - 5);
    patch_bytes(site, code, length);
}

void write_call(std::uintptr_t site, const void* target, std::size_t length) {
    // The processor counts from the instruction after the call: from 0x1000 to 0x1200 the
    // displacement is 0x1200 - 0x1005 = 0x1FB. A target below the site wraps around and still
    // comes out right in 32 bits.
    const auto displacement =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(target) - (site + 5));
    write_instruction(site, host::call_opcode, displacement, length);
}

bool write_nops(std::uintptr_t site, std::size_t count) {
    std::uint8_t code[16];
    std::memset(code, host::nop_opcode, count);
    return patch_bytes(site, code, count);
}

void write_byte(std::uintptr_t site, std::uint8_t value) {
    patch_bytes(site, &value, 1);
}

std::uintptr_t read_call_target(std::uintptr_t site) {
    std::int32_t displacement;
    std::memcpy(&displacement, reinterpret_cast<const void*>(site + 1), sizeof displacement);
    return site + 5 + static_cast<std::uintptr_t>(displacement);
}

bool is_readable(std::uintptr_t address, std::size_t count) {
    const std::uintptr_t end = address + count;
    while (address < end) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) == 0) {
            return false;
        }
        const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                               PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        // Touching a guard page raises an exception even when its other flags allow reading.
        if (region.State != MEM_COMMIT || (region.Protect & readable) == 0 ||
            (region.Protect & PAGE_GUARD) != 0) {
            return false;
        }
        address = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    return true;
}

bool holds(std::uintptr_t address, const void* bytes, std::size_t count) {
    return is_readable(address, count) &&
           std::memcmp(reinterpret_cast<const void*>(address), bytes, count) == 0;
}

