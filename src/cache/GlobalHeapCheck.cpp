#include "cache/GlobalHeapCheck.h"

#include <cstring>

namespace HX::internal {

namespace {

/// The shortest collection the library writes; its header is read at this size first.
constexpr std::uint64_t kSmallestCollection = 4096;

}  // namespace

std::uint64_t GlobalHeapCheck::storedValueBytes() const {
    return 4 + m_file.layout().addressSize + 4;
}

std::string GlobalHeapCheck::checkValues(const unsigned char* values, std::uint64_t count,
                                         std::uint64_t elementBytes) {
    const std::size_t addressSize = m_file.layout().addressSize;
    for (std::uint64_t v = 0; v < count; ++v) {
        const unsigned char* value = values + v * storedValueBytes();
        const std::uint64_t elements = readUnsigned(value, 4);
        const std::uint64_t address = readUnsigned(value + 4, addressSize);
        const auto index = std::uint32_t(readUnsigned(value + 4 + addressSize, 4));
        // Address 0 marks a value that has no heap object (an empty or null value).
        if (address == 0) {
            continue;
        }
        const Collection& heap = collection(address);
        if (!heap.problem.empty()) {
            return "the global heap collection of a variable-length value " + heap.problem;
        }
        const auto object = heap.objectSizes.find(index);
        if (object == heap.objectSizes.end()) {
            return "a variable-length value names a global heap object that does not exist";
        }
        // A larger object is read only as far as the value reaches; a smaller one would be
        // read past its end.
        if (object->second < elements * elementBytes) {
            return "a variable-length value of " + std::to_string(elements * elementBytes) +
                   " bytes names a global heap object of " + std::to_string(object->second) +
                   " bytes";
        }
    }
    return {};
}

const GlobalHeapCheck::Collection& GlobalHeapCheck::collection(std::uint64_t address) {
    const auto known = m_collections.find(address);
    if (known != m_collections.end()) {
        return known->second;
    }
    return m_collections.emplace(address, readCollection(address)).first->second;
}

// Walks the objects the way the library does: each starts with its index, a reference count,
// reserved bytes and its size; index 0 is the free space, whose size counts its own header.
GlobalHeapCheck::Collection GlobalHeapCheck::readCollection(std::uint64_t address) {
    Collection collection;
    const std::size_t lengthSize = m_file.layout().lengthSize;
    const std::uint64_t headerBytes = 8 + lengthSize;
    const std::uint64_t objectHeaderBytes = 8 + lengthSize;
    HdfFileBytes::Bytes header;
    if (!m_file.read(address, headerBytes, header) || std::memcmp(header.data(), "GCOL", 4) != 0 ||
        header[4] != 1) {
        collection.problem = "is not one";
        return collection;
    }
    const std::uint64_t size = readUnsigned(header.data() + 8, lengthSize);
    HdfFileBytes::Bytes bytes;
    if (size < kSmallestCollection || !m_file.read(address, size, bytes)) {
        collection.problem = "declares " + std::to_string(size) + " bytes, " +
                             (size < kSmallestCollection ? "fewer than a collection takes"
                                                         : "past the end of the file");
        return collection;
    }
    for (std::uint64_t at = headerBytes; size - at >= objectHeaderBytes;) {
        const unsigned char* object = bytes.data() + at;
        const auto index = std::uint32_t(readUnsigned(object, 2));
        const std::uint64_t objectSize = readUnsigned(object + 8, lengthSize);
        if (objectSize > size) {
            collection.problem = "holds an object larger than itself";
            return collection;
        }
        const std::uint64_t extent =
            index > 0 ? objectHeaderBytes + alignedToEight(objectSize) : objectSize;
        if (extent == 0 || extent > size - at) {
            collection.problem = extent == 0 ? "holds free space of no size"
                                             : "holds an object that runs past its end";
            return collection;
        }
        if (index > 0) {
            collection.objectSizes[index] = objectSize;
        }
        at += extent;
    }
    return collection;
}

}  // namespace HX::internal
