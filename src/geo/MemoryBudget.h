#pragma once

#include <cstdint>

/// How much memory this process may still allocate. Readers and nodes check sizes read from
/// files or parameters (declared array lengths, candidate counts, vertex totals) against it
/// before allocating, so that a wrong value gives a clear error instead of an allocation
/// failure or an out-of-memory kill.
namespace HX {

/// Whether `bytes` more could be allocated by this process.
bool fitsInMemory(std::uint64_t bytes);

/// The most this process may allocate from now on, in bytes: the smallest of the machine's
/// physical memory, the room left under the address-space limit (RLIMIT_AS), the memory
/// limit of the process's control group, and the cap set with `setMemoryCap`.
std::uint64_t memoryLimit();

/// Lowers the budget to at most `bytes` for the rest of the process (0 removes the cap), for
/// hosts that share the machine with other work. Thread-safe.
void setMemoryCap(std::uint64_t bytes);

/// The machine's physical memory in bytes.
std::uint64_t physicalMemory();

}  // namespace HX
