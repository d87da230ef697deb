#include "cache/DataLayoutCheck.h"

#include <cstdint>

#include "cache/HdfFileBytes.h"
#include "cache/MessageCursor.h"

namespace HX::internal {

namespace {

constexpr unsigned kChunkedClass = 2;
/// A chunk has at most the library's 32 dimensions of a dataspace, plus one for the size of an
/// element.
constexpr std::uint64_t kMostChunkDimensions = 33;

constexpr unsigned kLastVersion = 5;

const std::string kCutShort = "the message is cut short";

/// Reads `count` chunk dimensions of `bytes` bytes each and refuses a 0 among them.
std::string checkChunkDimensions(MessageCursor& cursor, std::uint64_t count, std::size_t bytes) {
    if (count == 0 || count > kMostChunkDimensions) {
        return "a chunk has " + std::to_string(count) + " dimensions";
    }
    for (std::uint64_t d = 0; d < count; ++d) {
        const unsigned char* dimension = cursor.take(bytes);
        if (dimension == nullptr) {
            return kCutShort;
        }
        if (readUnsigned(dimension, bytes) == 0) {
            return "chunk dimension " + std::to_string(d) + " is 0";
        }
    }
    return {};
}

}  // namespace

std::string checkDataLayout(const unsigned char* data, std::size_t size, std::size_t addressSize) {
    MessageCursor cursor(data, size);
    const unsigned char* version = cursor.take(1);
    if (version == nullptr) {
        return kCutShort;
    }
    if (*version == 1 || *version == 2) {
        // The dimensionality, the class and five reserved bytes; then, for chunks, the address
        // of their index and one 4-byte size per dimension.
        const unsigned char* fields = cursor.take(7);
        if (fields == nullptr) {
            return kCutShort;
        }
        if (fields[1] != kChunkedClass) {
            return {};
        }
        return cursor.take(addressSize) ? checkChunkDimensions(cursor, fields[0], 4) : kCutShort;
    }
    const unsigned char* layoutClass = cursor.take(1);
    if (layoutClass == nullptr) {
        return kCutShort;
    }
    // Versions the library does not know it refuses itself.
    if (*layoutClass != kChunkedClass || *version == 0 || *version > kLastVersion) {
        return {};
    }
    if (*version == 3) {
        // The dimensionality, the address of the chunk index, then 4-byte sizes.
        const unsigned char* dimensions = cursor.take(1);
        if (dimensions == nullptr || !cursor.take(addressSize)) {
            return kCutShort;
        }
        return checkChunkDimensions(cursor, *dimensions, 4);
    }
    // Later versions: flags, the dimensionality and the bytes of each size, then the sizes.
    const unsigned char* fields = cursor.take(3);
    if (fields == nullptr) {
        return kCutShort;
    }
    const unsigned sizeBytes = fields[2];
    if (sizeBytes == 0 || sizeBytes > 8) {
        return "chunk dimensions are stored in " + std::to_string(sizeBytes) + " bytes";
    }
    return checkChunkDimensions(cursor, fields[1], sizeBytes);
}

}  // namespace HX::internal
