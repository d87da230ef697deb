#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "cache/HdfFileBytes.h"

namespace HX::internal {

/// Walks a version 1 B-tree from the file's own bytes: the index of a group's members (node
/// type 0) or of a dataset's chunks (node type 1) in files of the 1.8 format. The library reads
/// every node at its full size, which the file's K values set, and trusts each child's address;
/// nodes that do not lie whole inside the file, do not say "TREE" and their type, repeat, or
/// whose levels do not descend one by one are refused here first.
class BTreeWalk {
public:
    /// Looks at one entry of a leaf node: the key before it (`keyBytes` long) and the address
    /// of what it indexes. Returns what is wrong, or an empty text to go on.
    using Visit = std::function<std::string(const unsigned char* key, std::uint64_t child)>;

    /// A walk of trees of `nodeType` whose keys take `keyBytes` and whose nodes hold at most
    /// 2K children; `name` names the tree in the problems found ("its index of chunks").
    BTreeWalk(HdfFileBytes& file, unsigned nodeType, std::size_t keyBytes, unsigned k,
              std::string name)
        : m_file(file),
          m_nodeType(nodeType),
          m_keyBytes(keyBytes),
          m_k(k),
          m_name(std::move(name)) {}

    /// Walks the tree whose root node is at `rootAddress` (none when undefined); returns the
    /// first problem, of the tree or from `visit`, or an empty text.
    std::string walk(std::uint64_t rootAddress, const Visit& visit);

private:
    std::string walkNode(std::uint64_t address, int expectedLevel, const Visit& visit);

    HdfFileBytes& m_file;
    unsigned m_nodeType;
    std::size_t m_keyBytes;
    unsigned m_k;
    std::string m_name;
    std::set<std::uint64_t> m_seen;
};

}  // namespace HX::internal
