#include "cache/AttributeMessageCheck.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include <H5Fpublic.h>
#include <H5Opublic.h>
#include <H5Ppublic.h>

namespace HX::internal {

namespace {

constexpr unsigned kAttributeMessage = 0x0c;
constexpr unsigned kContinuationMessage = 0x10;
/// The flag of a message header whose message lives in the file's shared message table.
constexpr unsigned kSharedMessage = 0x02;
/// Object headers of real files span a few chunks of a few kilobytes; a header that chains
/// more is refused rather than followed, since chunks may repeat.
constexpr std::size_t kMostChunks = 256;
constexpr std::uint64_t kMostHeaderBytes = std::uint64_t(1) << 26;

using Bytes = std::vector<unsigned char>;

/// A little-endian unsigned integer of `size` bytes (at most 8) at `at`.
std::uint64_t readUnsigned(const unsigned char* at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = value << 8 | at[i];
    }
    return value;
}

std::uint64_t alignedToEight(std::uint64_t size) {
    return (size + 7) / 8 * 8;
}

/// Where the object's file keeps its bytes, and the sizes of its addresses and lengths.
struct FileLayout {
    std::string path;
    std::uint64_t base = 0;
    std::size_t addressSize = 8;
    std::size_t lengthSize = 8;
};

bool describeFile(hid_t object, FileLayout& layout) {
    const hid_t file = H5Iget_file_id(object);
    const hid_t creation = file < 0 ? -1 : H5Fget_create_plist(file);
    const ssize_t nameLength = file < 0 ? -1 : H5Fget_name(file, nullptr, 0);
    hsize_t userBlock = 0;
    bool described = creation >= 0 && nameLength > 0 &&
                     H5Pget_userblock(creation, &userBlock) >= 0 &&
                     H5Pget_sizes(creation, &layout.addressSize, &layout.lengthSize) >= 0;
    if (described) {
        layout.path.resize(std::size_t(nameLength) + 1);
        described = H5Fget_name(file, layout.path.data(), layout.path.size()) == nameLength;
        layout.path.resize(std::size_t(nameLength));
        layout.base = userBlock;
    }
    if (creation >= 0) {
        H5Pclose(creation);
    }
    if (file >= 0) {
        H5Fclose(file);
    }
    return described && layout.addressSize >= 1 && layout.addressSize <= 8 &&
           layout.lengthSize >= 1 && layout.lengthSize <= 8;
}

/// Reads the object header's chunks from the file and checks their messages.
class HeaderWalk {
public:
    HeaderWalk(const FileLayout& layout, std::ifstream& file, std::uint64_t fileSize)
        : m_layout(layout), m_file(file), m_fileSize(fileSize) {}

    std::string walk(std::uint64_t headerAddress);

private:
    bool readBytes(std::uint64_t address, std::uint64_t length, Bytes& bytes);
    std::string walkChunk(std::uint64_t address, std::uint64_t length);
    std::string checkMessage(unsigned type, const unsigned char* data, std::size_t size);
    std::string followContinuation(const unsigned char* data, std::size_t size);

    const FileLayout& m_layout;
    std::ifstream& m_file;
    std::uint64_t m_fileSize;
    int m_version = 1;
    bool m_creationOrder = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_pending;
    std::set<std::uint64_t> m_seen;
    std::uint64_t m_bytesRead = 0;
};

bool HeaderWalk::readBytes(std::uint64_t address, std::uint64_t length, Bytes& bytes) {
    if (address > m_fileSize - m_layout.base || length > m_fileSize - m_layout.base - address) {
        return false;
    }
    bytes.resize(std::size_t(length));
    m_file.seekg(std::streamoff(m_layout.base + address));
    return bool(m_file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length)));
}

std::string HeaderWalk::walk(std::uint64_t headerAddress) {
    Bytes prefix;
    if (!readBytes(headerAddress, 16, prefix)) {
        return {};  // the library reports a header it cannot read
    }
    if (std::memcmp(prefix.data(), "OHDR", 4) == 0 && prefix[4] == 2) {
        m_version = 2;
        const unsigned flags = prefix[5];
        m_creationOrder = (flags & 0x04) != 0;
        const std::size_t sizeAt = 6 + ((flags & 0x20) ? 16 : 0) + ((flags & 0x10) ? 4 : 0);
        const std::size_t sizeBytes = std::size_t(1) << (flags & 0x03);
        Bytes size;
        if (!readBytes(headerAddress + sizeAt, sizeBytes, size)) {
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
        if (const std::string problem = walkChunk(address, length); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

std::string HeaderWalk::walkChunk(std::uint64_t address, std::uint64_t length) {
    if (!m_seen.insert(address).second || m_seen.size() > kMostChunks ||
        length > kMostHeaderBytes - m_bytesRead) {
        return "its object header chains more chunks than a header may hold";
    }
    m_bytesRead += length;
    Bytes chunk;
    if (!readBytes(address, length, chunk)) {
        return "a chunk of its object header lies past the end of the file";
    }
    const std::size_t headerSize = m_version == 1 ? 8 : (m_creationOrder ? 6 : 4);
    for (std::size_t at = 0; chunk.size() - at >= headerSize;) {
        const unsigned char* header = chunk.data() + at;
        const unsigned type = m_version == 1 ? unsigned(readUnsigned(header, 2)) : header[0];
        const std::size_t size = std::size_t(readUnsigned(header + (m_version == 1 ? 2 : 1), 2));
        // A shared message holds only a reference to the message kept elsewhere.
        const bool shared = (header[m_version == 1 ? 4 : 3] & kSharedMessage) != 0;
        at += headerSize;
        if (size > chunk.size() - at) {
            return "a message of its object header runs past the end of its chunk";
        }
        if (const std::string problem =
                shared ? std::string() : checkMessage(type, chunk.data() + at, size);
            !problem.empty()) {
            return problem;
        }
        at += size;
    }
    return {};
}

std::string HeaderWalk::followContinuation(const unsigned char* data, std::size_t size) {
    if (size < m_layout.addressSize + m_layout.lengthSize) {
        return "a continuation message of its object header is cut short";
    }
    const std::uint64_t address = readUnsigned(data, m_layout.addressSize);
    const std::uint64_t length = readUnsigned(data + m_layout.addressSize, m_layout.lengthSize);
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

/// The number of values a dataspace message declares, or nothing when the message is too
/// short for its dimensions or their product overflows.
std::optional<std::uint64_t> declaredValues(const unsigned char* space, std::size_t size,
                                            std::size_t lengthSize) {
    if (size < 4) {
        return std::nullopt;
    }
    const unsigned version = space[0];
    const std::size_t rank = space[1];
    if (version != 1 && version != 2) {
        return std::nullopt;
    }
    if (version == 2 && space[3] != 1) {
        return space[3] == 0 ? 1 : 0;  // scalar, or null
    }
    const std::size_t dimensionsAt = version == 1 ? 8 : 4;
    if (size < dimensionsAt + rank * lengthSize) {
        return std::nullopt;
    }
    std::uint64_t values = 1;
    for (std::size_t d = 0; d < rank; ++d) {
        const std::uint64_t extent =
            readUnsigned(space + dimensionsAt + d * lengthSize, lengthSize);
        if (extent != 0 && values > std::numeric_limits<std::uint64_t>::max() / extent) {
            return std::nullopt;
        }
        values *= extent;
    }
    return values;
}

std::string checkAttribute(const unsigned char* data, std::size_t size, std::size_t lengthSize) {
    const std::string damaged = "an attribute message of its object header ";
    const unsigned version = size >= 8 ? data[0] : 0;
    if (version < 1 || version > 3) {
        return damaged + "has no known version";
    }
    const auto padded = [version](std::uint64_t bytes) {
        return version == 1 ? alignedToEight(bytes) : bytes;
    };
    const std::uint64_t nameSize = readUnsigned(data + 2, 2);
    const std::uint64_t typeSize = readUnsigned(data + 4, 2);
    const std::uint64_t spaceSize = readUnsigned(data + 6, 2);
    const std::uint64_t nameAt = version == 3 ? 9 : 8;
    const std::uint64_t typeAt = nameAt + padded(nameSize);
    const std::uint64_t spaceAt = typeAt + padded(typeSize);
    const std::uint64_t valueAt = spaceAt + padded(spaceSize);
    if (valueAt > size) {
        return damaged + "declares " + std::to_string(valueAt) +
               " bytes of name, type and shape in " + std::to_string(size) + " bytes";
    }
    if (nameSize == 0 || data[nameAt + nameSize - 1] != '\0') {
        return damaged + "holds a name without its end";
    }
    // Shared types and shapes live elsewhere; the library checks those values itself.
    const bool shared = version > 1 && (data[1] & 0x03) != 0;
    if (shared || typeSize < 8) {
        return shared ? std::string() : damaged + "holds a type cut short";
    }
    const std::uint64_t elementSize = readUnsigned(data + typeAt + 4, 4);
    const std::optional<std::uint64_t> values =
        declaredValues(data + spaceAt, spaceSize, lengthSize);
    if (!values || (elementSize != 0 && *values > (size - valueAt) / elementSize)) {
        return damaged + "declares a value larger than the message";
    }
    return {};
}

std::string HeaderWalk::checkMessage(unsigned type, const unsigned char* data, std::size_t size) {
    if (type == kContinuationMessage) {
        return followContinuation(data, size);
    }
    return type == kAttributeMessage ? checkAttribute(data, size, m_layout.lengthSize)
                                     : std::string();
}

/// The object headers of one opened file found sound so far: an object's attributes are
/// looked up several times, and its header needs reading only once.
struct SoundHeaders {
    bool known = false;
    unsigned long fileNumber = 0;
    FileLayout layout;
    std::set<haddr_t> addresses;
};

}  // namespace

std::string checkAttributeMessages(hid_t object) {
    H5O_info_t info;
    if (H5Oget_info2(object, &info, H5O_INFO_BASIC) < 0) {
        return {};
    }
    // The library numbers every file it opens anew, so a number names one opening of a file.
    thread_local SoundHeaders sound;
    if (!sound.known || sound.fileNumber != info.fileno) {
        sound = SoundHeaders();
        if (!describeFile(object, sound.layout)) {
            return {};
        }
        sound.known = true;
        sound.fileNumber = info.fileno;
    }
    if (sound.addresses.count(info.addr) != 0) {
        return {};
    }
    std::ifstream file(sound.layout.path, std::ios::binary | std::ios::ate);
    const std::streamoff fileSize = file.tellg();
    if (!file || fileSize < 0 || std::uint64_t(fileSize) < sound.layout.base) {
        return {};
    }
    std::string problem = HeaderWalk(sound.layout, file, std::uint64_t(fileSize)).walk(info.addr);
    if (problem.empty()) {
        sound.addresses.insert(info.addr);
    }
    return problem;
}

}  // namespace HX::internal
