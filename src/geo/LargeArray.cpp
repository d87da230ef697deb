#include "geo/LargeArray.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace HX {

namespace {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge pages
// when they are first touched.
void adviseHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first) {
        // A refusal only costs speed, so its result is not checked.
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace

void prepareLargeStorage(void* data, std::size_t bytes) {
    adviseHugePages(data, bytes);
    constexpr std::size_t kChunk = std::size_t(2) << 20;
    constexpr std::size_t kPage = 4096;
    if (bytes < 4 * kChunk) {
        return;
    }
    auto* base = static_cast<unsigned char*>(data);
    const std::size_t chunks = (bytes + kChunk - 1) / kChunk;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t chunk = range.begin(); chunk != range.end(); ++chunk) {
                              const std::size_t end = std::min(bytes, (chunk + 1) * kChunk);
                              for (std::size_t offset = chunk * kChunk; offset < end;
                                   offset += kPage) {
                                  base[offset] = 0;  // raw storage, not yet holding any element
                              }
                          }
                      });
}

}  // namespace HX
