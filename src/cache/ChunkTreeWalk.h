#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "cache/HdfFileBytes.h"

namespace HX::internal {

/// One chunk a dataset stores, as its index describes it.
struct StoredChunk {
    std::uint64_t address = 0;
    /// The bytes stored, before the filters are undone.
    std::uint64_t size = 0;
    /// The filters not applied to this chunk, a bit per filter of the pipeline.
    unsigned skippedFilters = 0;
};

/// Lists the chunks of a dataset indexed by a version 1 B-tree (the index of every chunked
/// dataset in files of the 1.8 format), from the file's own bytes: the library's own lookups
/// walk the whole index for every chunk asked about. Nodes past the end of the file, nodes
/// that repeat and levels that do not descend one by one are refused.
class ChunkTreeWalk {
public:
    /// `dimensions` is the layout's number of dimensions: the dataset's rank plus one.
    ChunkTreeWalk(HdfFileBytes& file, std::size_t dimensions)
        : m_file(file), m_keyBytes(8 + 8 * dimensions) {}

    /// Calls `visit` for every chunk of the tree whose root node is at `rootAddress`; returns
    /// the first problem, of the tree or from `visit`, or an empty text.
    std::string walk(std::uint64_t rootAddress,
                     const std::function<std::string(const StoredChunk&)>& visit);

private:
    std::string walkNode(std::uint64_t address, int expectedLevel,
                         const std::function<std::string(const StoredChunk&)>& visit);

    HdfFileBytes& m_file;
    std::size_t m_keyBytes;
    std::set<std::uint64_t> m_seen;
};

}  // namespace HX::internal
