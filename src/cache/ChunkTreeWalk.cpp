#include "cache/ChunkTreeWalk.h"

#include <cstring>
#include <vector>

namespace HX::internal {

namespace {

/// The node type of B-trees that index chunks (type 0 index group members).
constexpr unsigned char kChunkNodeType = 1;
/// No tree holds more levels than this; a deeper one is damaged.
constexpr int kMostLevels = 64;
/// The address the format uses for "none": every byte set.
constexpr std::uint64_t kUndefined = ~std::uint64_t(0);

}  // namespace

std::string ChunkTreeWalk::walk(std::uint64_t rootAddress,
                                const std::function<std::string(const StoredChunk&)>& visit) {
    const std::size_t addressSize = m_file.layout().addressSize;
    if (addressSize < 8 && rootAddress == (std::uint64_t(1) << (8 * addressSize)) - 1) {
        return {};  // no chunk written yet
    }
    return rootAddress == kUndefined ? std::string() : walkNode(rootAddress, -1, visit);
}

// A node: "TREE", its type, level and number of children, its siblings' addresses, then keys
// and children taking turns, a key first and last. A key of a chunk tree holds the chunk's
// stored size, the filters it skipped and its offsets; a child of level 0 is a chunk.
std::string ChunkTreeWalk::walkNode(std::uint64_t address, int expectedLevel,
                                    const std::function<std::string(const StoredChunk&)>& visit) {
    const std::size_t addressSize = m_file.layout().addressSize;
    const std::size_t prefixBytes = 8 + 2 * addressSize;
    HdfFileBytes::Bytes node;
    if (!m_file.read(address, prefixBytes, node) || std::memcmp(node.data(), "TREE", 4) != 0 ||
        node[4] != kChunkNodeType) {
        return "its index of chunks holds a node that is not one";
    }
    const int level = node[5];
    // Levels descend one by one and every node has one parent: a damaged tree could lead
    // back to a node already walked, or many times to the same one.
    if (!m_seen.insert(address).second || level >= kMostLevels ||
        (expectedLevel >= 0 && level != expectedLevel)) {
        return "its index of chunks is damaged";
    }
    const std::uint64_t children = readUnsigned(node.data() + 6, 2);
    const std::uint64_t entryBytes = m_keyBytes + addressSize;
    if (!m_file.read(address + prefixBytes, children * entryBytes + m_keyBytes, node)) {
        return "its index of chunks lies past the end of the file";
    }
    for (std::uint64_t i = 0; i < children; ++i) {
        const unsigned char* key = node.data() + i * entryBytes;
        const std::uint64_t child = readUnsigned(key + m_keyBytes, addressSize);
        const std::string problem =
            level > 0 ? walkNode(child, level - 1, visit)
                      : visit({child, readUnsigned(key, 4), unsigned(readUnsigned(key + 4, 4))});
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

}  // namespace HX::internal
