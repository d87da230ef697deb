#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "cache/HdfFileBytes.h"

namespace HX::internal {

/// Checks, from the file's own bytes, the global heap objects that variable-length values
/// (texts and sequences) point at, before the library reads them. The library walks a heap
/// collection trusting the size each object declares (free space of size 0 stops the walk
/// from ever moving on), and reads as much of an object as the value naming it declares.
class GlobalHeapCheck {
public:
    explicit GlobalHeapCheck(HdfFileBytes& file) : m_file(file) {}

    /// Checks `count` stored variable-length values at `values`, each a 4-byte element count,
    /// the address of a heap collection and a 4-byte object index, whose elements take
    /// `elementBytes` each. Returns an empty text when every value names an object at least
    /// its size in a sound collection, else what is wrong.
    std::string checkValues(const unsigned char* values, std::uint64_t count,
                            std::uint64_t elementBytes);

    /// The bytes one stored variable-length value takes in this file.
    std::uint64_t storedValueBytes() const;

private:
    /// A collection's objects: their sizes by index, or why the collection is unsound.
    struct Collection {
        std::map<std::uint32_t, std::uint64_t> objectSizes;
        std::string problem;
    };

    const Collection& collection(std::uint64_t address);
    Collection readCollection(std::uint64_t address);

    HdfFileBytes& m_file;
    std::map<std::uint64_t, Collection> m_collections;
};

}  // namespace HX::internal
