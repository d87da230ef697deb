#pragma once

#include <cstdint>

/// Whether `bytes` could be allocated on this machine at all: nodes check counts read from
/// files or parameters (candidate counts, vertex totals) against it before allocating, so that
/// a wrong value gives a clear node error instead of an out-of-memory kill.
bool hxKobuFitsInMemory(std::uint64_t bytes);

/// The machine's physical memory in bytes (the limit `hxKobuFitsInMemory` applies).
std::uint64_t hxKobuPhysicalMemory();
