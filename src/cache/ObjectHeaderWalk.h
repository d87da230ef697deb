#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cache/HdfFileBytes.h"

namespace HX::internal {

/// Reads an object header from the file's own bytes, chunk after chunk (version 1 and 2
/// headers, following continuation messages), and hands every message the library decodes
/// in place to a visitor. A message marked shared holds only a reference to one kept
/// elsewhere and is not handed over. Chunks past the end of the file, chunks that repeat
/// and headers larger than any real one are refused rather than followed.
class ObjectHeaderWalk {
public:
    /// Looks at one message of type `type`, its `size` bytes at `data`; returns what is wrong
    /// with it, or an empty text to go on.
    using Visit =
        std::function<std::string(unsigned type, const unsigned char* data, std::size_t size)>;

    explicit ObjectHeaderWalk(HdfFileBytes& file) : m_file(file) {}

    /// Walks the header at file address `headerAddress`; returns the first problem found,
    /// or an empty text (also for a header this walk cannot read, which the library then
    /// reports).
    std::string walk(std::uint64_t headerAddress, const Visit& visit);

private:
    std::string walkChunk(std::uint64_t address, std::uint64_t length, const Visit& visit);
    std::string followContinuation(const unsigned char* data, std::size_t size);

    HdfFileBytes& m_file;
    int m_version = 1;
    bool m_creationOrder = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_pending;
    std::set<std::uint64_t> m_seen;
    std::uint64_t m_bytesRead = 0;
};

}  // namespace HX::internal
