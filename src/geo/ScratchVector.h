#pragma once

#include <memory>
#include <utility>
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

/// A shared object that one worker thread writes element by element (the variables an
/// expression reads, pointed at each element in turn), on cache lines of its own for the same
/// reason.
template <typename T, typename... Arguments>
std::shared_ptr<T> makeScratchShared(Arguments&&... arguments) {
    return std::allocate_shared<T>(tbb::cache_aligned_allocator<T>(),
                                   std::forward<Arguments>(arguments)...);
}

}  // namespace HX
