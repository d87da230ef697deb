#pragma once

#include <cstdint>

#include "geo/MemoryBudget.h"

/// Whether `bytes` more could be allocated by this process, under physical memory, the
/// address-space limit, the control group's limit and the host's cap (see HX::memoryLimit):
/// nodes check counts read from files or parameters against it before allocating.
inline bool hxKobuFitsInMemory(std::uint64_t bytes) {
    return HX::fitsInMemory(bytes);
}
