#pragma once

#include <vector>

#include <tbb/cache_aligned_allocator.h>

namespace HX {

/// A vector for one worker thread's working storage, rewritten element by element in hot loops.
///
/// Its storage starts on a cache line of its own and fills whole lines, so that no other data
/// shares a line with it: a plain vector of a few dozen bytes can land beside data that other
/// workers read all the time (a guide's points, another worker's storage), and every write
/// would then take the line from their caches. Measured on the Guide node: up to 15% slower on
/// two threads, depending only on where earlier allocations happened to leave such vectors.
template <typename T>
using ScratchVector = std::vector<T, tbb::cache_aligned_allocator<T>>;

}  // namespace HX
