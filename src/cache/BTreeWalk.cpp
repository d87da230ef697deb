#include "cache/BTreeWalk.h"

#include <cstring>

namespace HX::internal {

namespace {

/// No tree holds more levels than this; a deeper one is damaged.
constexpr int kMostLevels = 64;

}  // namespace

std::string BTreeWalk::walk(std::uint64_t rootAddress, const Visit& visit) {
    return isUndefinedAddress(rootAddress, m_file.layout().addressSize)
               ? std::string()
               : walkNode(rootAddress, -1, visit);
}

// A node: "TREE", its type, level and number of children, its siblings' addresses, then keys
// and children taking turns, a key first and last, room for 2K children in all.
std::string BTreeWalk::walkNode(std::uint64_t address, int expectedLevel, const Visit& visit) {
    const std::size_t addressSize = m_file.layout().addressSize;
    const std::size_t prefixBytes = 8 + 2 * addressSize;
    const std::uint64_t entryBytes = m_keyBytes + addressSize;
    HdfFileBytes::Bytes node;
    if (!m_file.read(address, prefixBytes + 2 * std::uint64_t(m_k) * entryBytes + m_keyBytes,
                     node)) {
        return m_name + " holds a node past the end of the file";
    }
    const int level = node[5];
    const std::uint64_t children = readUnsigned(node.data() + 6, 2);
    // Levels descend one by one and every node has one parent: a damaged tree could lead
    // back to a node already walked, or many times to the same one.
    if (std::memcmp(node.data(), "TREE", 4) != 0 || node[4] != m_nodeType ||
        children > 2 * std::uint64_t(m_k) || !m_seen.insert(address).second ||
        level >= kMostLevels || (expectedLevel >= 0 && level != expectedLevel)) {
        return m_name + " is damaged";
    }
    for (std::uint64_t i = 0; i < children; ++i) {
        const unsigned char* key = node.data() + prefixBytes + i * entryBytes;
        const std::uint64_t child = readUnsigned(key + m_keyBytes, addressSize);
        const std::string problem =
            level > 0 ? walkNode(child, level - 1, visit) : visit(key, child);
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

}  // namespace HX::internal
