#include "cache/DatatypeCheck.h"

#include <cstdint>

#include "cache/HdfFileBytes.h"
#include "cache/MessageCursor.h"

namespace HX::internal {

namespace {

enum TypeClass : unsigned {
    kFixedPoint = 0,
    kFloatingPoint = 1,
    kTime = 2,
    kString = 3,
    kBitField = 4,
    kOpaque = 5,
    kCompound = 6,
    kReference = 7,
    kEnumeration = 8,
    kVariableLength = 9,
    kArray = 10,
};

/// Class and version, three bytes of class flags and the 4-byte size of a value.
constexpr std::size_t kTypeHeaderBytes = 8;
/// Real types nest a few levels through compounds, enumerations, sequences and arrays; a
/// deeper chain is refused rather than followed.
constexpr int kDeepestNesting = 64;
/// The library keeps an array type's dimensions in a table of this many.
constexpr std::size_t kMostArrayDimensions = 32;
/// A compound member of the first version may be an array of at most this many dimensions.
constexpr unsigned kMostMemberDimensions = 4;
/// What follows a first-version member's offset: its dimension count, reserved bytes, a
/// dimension permutation, more reserved bytes and four 4-byte dimensions.
constexpr std::size_t kMemberDimensionBytes = 28;

const std::string kCutShort = "the type runs past the end of its message";

/// The bytes the library takes to store a member offset of a compound of `typeSize` bytes
/// in the third version: as few as hold the size.
std::size_t offsetBytes(std::uint64_t typeSize) {
    std::size_t bytes = 1;
    while (bytes < 8 && (typeSize >> (8 * bytes)) != 0) {
        ++bytes;
    }
    return bytes;
}

/// Walks an encoded type as the library decodes it.
class DatatypeWalk {
public:
    DatatypeWalk(const unsigned char* data, std::size_t size) : m_cursor(data, size) {}

    /// Walks the type at the cursor, and the types nested in it, moving past them.
    std::string walk(int depth);

private:
    std::string skip(std::uint64_t bytes);
    std::string walkName(unsigned version);
    std::string walkCompound(unsigned version, unsigned members, std::uint64_t typeSize, int depth);
    std::string walkMember(unsigned version, std::uint64_t typeSize, int depth);
    std::string walkEnumeration(unsigned version, unsigned members, int depth);
    std::string walkArray(unsigned version, int depth);
    std::string walkVariableLength(unsigned flags, int depth);

    MessageCursor m_cursor;
};

std::string DatatypeWalk::skip(std::uint64_t bytes) {
    return m_cursor.take(bytes) ? std::string() : kCutShort;
}

std::string DatatypeWalk::walk(int depth) {
    if (depth > kDeepestNesting) {
        return "types nest more than " + std::to_string(kDeepestNesting) + " deep";
    }
    const unsigned char* header = m_cursor.take(kTypeHeaderBytes);
    if (header == nullptr) {
        return kCutShort;
    }
    const unsigned version = header[0] >> 4;
    const unsigned flags = unsigned(readUnsigned(header + 1, 3));
    if (version < 1 || version > 3) {
        return "a type has the unknown version " + std::to_string(version);
    }
    switch (header[0] & 0x0f) {
        case kFixedPoint:
        case kBitField:
            return skip(4);  // bit offset and precision
        case kFloatingPoint:
            return skip(12);  // bit fields of sign, exponent and mantissa, and the exponent bias
        case kTime:
            return skip(2);  // precision
        case kString:
        case kReference:
            return {};
        case kOpaque:
            return skip(flags & 0xff);  // the tag, padded as the flags say
        case kCompound:
            return walkCompound(version, flags & 0xffff, readUnsigned(header + 4, 4), depth);
        case kEnumeration:
            return walkEnumeration(version, flags & 0xffff, depth);
        case kVariableLength:
            return walkVariableLength(flags, depth);
        case kArray:
            return walkArray(version, depth);
        default:
            return "a type is of the unknown class " + std::to_string(header[0] & 0x0f);
    }
}

// A variable-length text is a sequence of one-byte characters. The library sizes what it reads
// by the size its base type declares, so a text whose characters declare more (a fuzz input's
// 16 MB each) would have it allocate that many times the text's length.
std::string DatatypeWalk::walkVariableLength(unsigned flags, int depth) {
    constexpr unsigned kText = 1;
    const unsigned char* base = m_cursor.peek(kTypeHeaderBytes);
    if ((flags & 0x0f) == kText && base != nullptr && readUnsigned(base + 4, 4) != 1) {
        return "a variable-length text declares characters of " +
               std::to_string(readUnsigned(base + 4, 4)) + " bytes";
    }
    return walk(depth + 1);
}

// The library copies a name up to its end byte wherever that lies, then moves past it (padded
// to eight bytes before the third version).
std::string DatatypeWalk::walkName(unsigned version) {
    const std::optional<std::size_t> length = m_cursor.textLength(m_cursor.left());
    if (!length) {
        return "a member name has no end inside its message";
    }
    return skip(version >= 3 ? *length + 1 : alignedToEight(*length + 1));
}

std::string DatatypeWalk::walkCompound(unsigned version, unsigned members, std::uint64_t typeSize,
                                       int depth) {
    for (unsigned member = 0; member < members; ++member) {
        if (std::string problem = walkMember(version, typeSize, depth); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

std::string DatatypeWalk::walkMember(unsigned version, std::uint64_t typeSize, int depth) {
    if (std::string problem = walkName(version); !problem.empty()) {
        return problem;
    }
    if (!m_cursor.take(version >= 3 ? offsetBytes(typeSize) : 4)) {
        return kCutShort;
    }
    if (version == 1) {
        const unsigned char* dimensions = m_cursor.take(kMemberDimensionBytes);
        if (dimensions == nullptr) {
            return kCutShort;
        }
        if (dimensions[0] > kMostMemberDimensions) {
            return "a compound member has " + std::to_string(dimensions[0]) +
                   " dimensions, more than " + std::to_string(kMostMemberDimensions);
        }
    }
    return walk(depth + 1);
}

// An enumeration holds its base type, then its members' names, then their values, each as
// large as the base type declares.
std::string DatatypeWalk::walkEnumeration(unsigned version, unsigned members, int depth) {
    const unsigned char* base = m_cursor.peek(kTypeHeaderBytes);
    if (std::string problem = walk(depth + 1); !problem.empty()) {
        return problem;
    }
    const std::uint64_t valueBytes = readUnsigned(base + 4, 4);
    for (unsigned member = 0; member < members; ++member) {
        if (std::string problem = walkName(version); !problem.empty()) {
            return problem;
        }
    }
    return skip(valueBytes * members);
}

std::string DatatypeWalk::walkArray(unsigned version, int depth) {
    const unsigned char* rank = m_cursor.take(1);
    if (rank == nullptr) {
        return kCutShort;
    }
    if (*rank > kMostArrayDimensions) {
        return "an array has " + std::to_string(*rank) + " dimensions, more than " +
               std::to_string(kMostArrayDimensions);
    }
    // Before the third version, three reserved bytes and a permutation of the dimensions.
    const std::uint64_t dimensionBytes = std::uint64_t(*rank) * 4;
    std::string problem = skip(version < 3 ? 3 + 2 * dimensionBytes : dimensionBytes);
    return problem.empty() ? walk(depth + 1) : problem;
}

}  // namespace

std::string checkDatatype(const unsigned char* data, std::size_t size) {
    return DatatypeWalk(data, size).walk(0);
}

}  // namespace HX::internal
