// Reading and writing the host's code and read-only data.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies count bytes to address with the protection lifted for the moment
// and restored after; nothing is written when the protection cannot be
// lifted. True when written.
bool patch_bytes(std::uintptr_t address, const void* bytes, std::size_t count);

// One instruction of an opcode byte and a 32-bit operand at site, padded with
// no-operations to length bytes (5 to 16).
void write_instruction(std::uintptr_t site, std::uint8_t opcode, std::uint32_t operand,
                       std::size_t length = 5);

// A relative call from site to target, padded with no-operations to length
// bytes (5 to 16).
void write_call(std::uintptr_t site, const void* target, std::size_t length = 5);

// count one-byte no-operations at site (at most 16); true when written.
bool write_nops(std::uintptr_t site, std::size_t count);

// One byte at site.
void write_byte(std::uintptr_t site, std::uint8_t value);

// True when every byte of the range is committed memory that can be read,
// so that looking at an unknown process never faults.
bool is_readable(std::uintptr_t address, std::size_t count);

// True when the range can be read and holds the bytes.
bool holds(std::uintptr_t address, const void* bytes, std::size_t count);

// Where the five-byte relative call at site leads.
std::uintptr_t read_call_target(std::uintptr_t site);
