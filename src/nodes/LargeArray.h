#pragma once

#include <cstddef>
#include <vector>

/// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge pages
/// when they are first touched. Only a hint: without transparent huge pages it does nothing.
void adviseHugePages(void* data, std::size_t bytes);

/// Resizes `values` to `count` elements like `resize` (numbers become 0; Imath vectors stay
/// uninitialised), but lets fresh storage be backed by huge pages.
///
/// Generated fibres fill arrays of hundreds of megabytes that were never touched before, and
/// touching fresh memory 4 KiB page by page costs far more than writing it (measured about
/// 2.5 ms per MiB on the project's virtual machines, against 0.1 ms with huge pages), and does
/// not get faster with more threads. Use it on arrays of several megabytes that are about to
/// be filled.
template <typename T>
void resizeLargeArray(std::vector<T>& values, std::size_t count) {
    if (values.capacity() < count) {
        values.reserve(count);
        adviseHugePages(values.data(), count * sizeof(T));
    }
    values.resize(count);
}
