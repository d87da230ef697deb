#include "cache/ObjectHeaderWalk.h"

#include <cstring>
#include <limits>

#include "cache/HdfMessageTypes.h"

namespace HX::internal {

namespace {

/// The flag of a message header whose message lives in the file's shared message table.
constexpr unsigned kSharedMessage = 0x02;
/// Object headers of real files span a few chunks of a few kilobytes; a header that chains
/// more is refused rather than followed, since chunks may repeat.
constexpr std::size_t kMostChunks = 256;
constexpr std::uint64_t kMostHeaderBytes = std::uint64_t(1) << 26;

/// Whether the library reads a message of this type from elsewhere when its header says it is
/// shared. It decodes the other types in place whatever their flags say.
bool isSharable(unsigned type) {
    return type == message::kDataspace || type == message::kDatatype ||
           type == message::kOldFillValue || type == message::kFillValue ||
           type == message::kFilterPipeline || type == message::kAttribute;
}

}  // namespace

std::string ObjectHeaderWalk::walk(std::uint64_t headerAddress, const Visit& visit) {
    HdfFileBytes::Bytes prefix;
    if (!m_file.read(headerAddress, 16, prefix)) {
        return {};  // the library reports a header it cannot read
    }
    if (std::memcmp(prefix.data(), "OHDR", 4) == 0 && prefix[4] == 2) {
        m_version = 2;
        const unsigned flags = prefix[5];
        m_creationOrder = (flags & 0x04) != 0;
        const std::size_t sizeAt = 6 + ((flags & 0x20) ? 16 : 0) + ((flags & 0x10) ? 4 : 0);
        const std::size_t sizeBytes = std::size_t(1) << (flags & 0x03);
        HdfFileBytes::Bytes size;
        if (!m_file.read(headerAddress + sizeAt, sizeBytes, size)) {
            return {};
        }
        m_pending.emplace_back(headerAddress + sizeAt + sizeBytes,
                               readUnsigned(size.data(), sizeBytes));
    } else if (prefix[0] == 1) {
        m_pending.emplace_back(headerAddress + 16, readUnsigned(&prefix[8], 4));
    } else {
        return {};
    }
    while (!m_pending.empty()) {
        const auto [address, length] = m_pending.back();
        m_pending.pop_back();
        if (const std::string problem = walkChunk(address, length, visit); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

std::string ObjectHeaderWalk::walkChunk(std::uint64_t address, std::uint64_t length,
                                        const Visit& visit) {
    if (!m_seen.insert(address).second || m_seen.size() > kMostChunks) {
        return "its object header chains more chunks than a header may hold";
    }
    if (length > kMostHeaderBytes - m_bytesRead) {
        return "its object header declares more bytes than a header may hold";
    }
    m_bytesRead += length;
    HdfFileBytes::Bytes chunk;
    if (!m_file.read(address, length, chunk)) {
        return "a chunk of its object header lies past the end of the file";
    }
    const std::size_t headerSize = m_version == 1 ? 8 : (m_creationOrder ? 6 : 4);
    for (std::size_t at = 0; chunk.size() - at >= headerSize;) {
        const unsigned char* header = chunk.data() + at;
        const unsigned type = m_version == 1 ? unsigned(readUnsigned(header, 2)) : header[0];
        const std::size_t size = std::size_t(readUnsigned(header + (m_version == 1 ? 2 : 1), 2));
        const bool shared =
            isSharable(type) && (header[m_version == 1 ? 4 : 3] & kSharedMessage) != 0;
        at += headerSize;
        if (size > chunk.size() - at) {
            return "a message of its object header runs past the end of its chunk";
        }
        const unsigned char* data = chunk.data() + at;
        const std::string problem = type == message::kContinuation ? followContinuation(data, size)
                                    : shared                       ? std::string()
                                                                   : visit(type, data, size);
        if (!problem.empty()) {
            return problem;
        }
        at += size;
    }
    return {};
}

std::string ObjectHeaderWalk::followContinuation(const unsigned char* data, std::size_t size) {
    if (size < m_file.layout().addressSize + m_file.layout().lengthSize) {
        return "a continuation message of its object header is cut short";
    }
    const std::uint64_t address = readUnsigned(data, m_file.layout().addressSize);
    const std::uint64_t length =
        readUnsigned(data + m_file.layout().addressSize, m_file.layout().lengthSize);
    if (m_version == 1) {
        m_pending.emplace_back(address, length);
    } else if (length >= 8 && address <= std::numeric_limits<std::uint64_t>::max() - 4) {
        // A later chunk of a version 2 header starts with "OCHK" and ends with a checksum.
        m_pending.emplace_back(address + 4, length - 8);
    } else {
        return "a continuation chunk of its object header is too short";
    }
    return {};
}

}  // namespace HX::internal
