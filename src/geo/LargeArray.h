#pragma once

#include <cstddef>
#include <vector>

namespace HX {

/// Resizes `values` to `count` elements like `resize` (numbers become 0; Imath vectors stay
/// uninitialised), but lets fresh storage be backed by huge pages.
///
/// Generated fibres fill arrays of hundreds of megabytes that were never touched before, and
/// touching fresh memory 4 KiB page by page costs far more than writing it (measured about
/// 2.5 ms per MiB on the project's virtual machines, against 0.1 ms with huge pages), and does
/// not get faster with more threads. Use it on arrays of several megabytes that are about to
/// be filled.
/// Makes the fresh storage [data, data + bytes) resident before it is filled: asks for huge
/// pages (only a hint: without transparent huge pages nothing changes), then faults the pages in
/// from all worker threads. Most of the cost of fresh memory is the kernel clearing it at the first
/// touch; done here, it is shared by the workers instead of falling on the one thread that
/// value-initialises the array. Small ranges are left alone.
void prepareLargeStorage(void* data, std::size_t bytes);

template <typename T>
void resizeLargeArray(std::vector<T>& values, std::size_t count) {
    if (values.capacity() < count) {
        values.reserve(count);
        prepareLargeStorage(values.data(), count * sizeof(T));
    }
    values.resize(count);
}

}  // namespace HX
