/*
 * Computes physical memory as page count times page size and checks byte counts against it.
 */
#include "engine/hxKobuMemoryBudget.h"

#include <unistd.h>

std::uint64_t hxKobuPhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Unknown readings let every size pass.
    if (pages <= 0 || pageSize <= 0) {
        return UINT64_MAX;  // unknown: let the allocation itself decide
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

bool hxKobuFitsInMemory(std::uint64_t bytes) { return bytes <= hxKobuPhysicalMemory(); }
