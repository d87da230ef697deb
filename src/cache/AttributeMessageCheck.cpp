#include "cache/AttributeMessageCheck.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include <H5Opublic.h>

#include "cache/BTreeWalk.h"
#include "cache/DataLayoutCheck.h"
#include "cache/DatatypeCheck.h"
#include "cache/FilterPipelineCheck.h"
#include "cache/GlobalHeapCheck.h"
#include "cache/HdfFileBytes.h"
#include "cache/HdfMessageTypes.h"
#include "cache/ObjectHeaderWalk.h"

namespace HX::internal {

namespace {

/// The datatype class of variable-length texts and sequences.
constexpr unsigned kVariableLengthClass = 9;

using Bytes = HdfFileBytes::Bytes;

/// Checks the messages of an object header that the library decodes trusting their sizes.
class MessageChecks {
public:
    explicit MessageChecks(HdfFileBytes& file) : m_file(file), m_heaps(file) {}

    std::string checkMessage(unsigned type, const unsigned char* data, std::size_t size);

private:
    std::string checkAttribute(const unsigned char* data, std::size_t size);
    std::string checkSymbolTable(const unsigned char* data, std::size_t size);
    bool checkFreeList(std::uint64_t segmentAddress, std::uint64_t segmentSize,
                       std::uint64_t freeBlock);
    std::string checkSymbolNodes(std::uint64_t treeAddress);
    std::string checkVariableLengthValue(const unsigned char* type, std::uint64_t typeSize,
                                         const unsigned char* values, std::uint64_t count);

    HdfFileBytes& m_file;
    GlobalHeapCheck m_heaps;
};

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

std::string MessageChecks::checkAttribute(const unsigned char* data, std::size_t size) {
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
    if (const std::string problem = checkDatatype(data + typeAt, typeSize); !problem.empty()) {
        return damaged + "holds a damaged type: " + problem;
    }
    const std::uint64_t elementSize = readUnsigned(data + typeAt + 4, 4);
    const std::optional<std::uint64_t> values =
        declaredValues(data + spaceAt, spaceSize, m_file.layout().lengthSize);
    if (!values || (elementSize != 0 && *values > (size - valueAt) / elementSize)) {
        return damaged + "declares a value larger than the message";
    }
    return (data[typeAt] & 0x0f) == kVariableLengthClass
               ? checkVariableLengthValue(data + typeAt, typeSize, data + valueAt, *values)
               : std::string();
}

// A variable-length value is stored as a reference to a global heap object, which the library
// reads when the attribute is; the heap is checked first.
std::string MessageChecks::checkVariableLengthValue(const unsigned char* type,
                                                    std::uint64_t typeSize,
                                                    const unsigned char* values,
                                                    std::uint64_t count) {
    // The type's properties start with the full type of its elements, whose size follows
    // that type's class and version byte and three bytes of class flags.
    constexpr std::uint64_t kElementSizeAt = 8 + 4;
    if (typeSize < kElementSizeAt + 4 || readUnsigned(type + 4, 4) != m_heaps.storedValueBytes()) {
        return "an attribute message of its object header holds a variable-length type cut "
               "short";
    }
    const std::string problem =
        m_heaps.checkValues(values, count, readUnsigned(type + kElementSizeAt, 4));
    return problem.empty() ? problem : "an attribute of its object header: " + problem;
}

// A group of the older layout keeps its members' names in a local heap, which the library reads
// whole, allocating the size the heap declares, at the first lookup of a member.
std::string MessageChecks::checkSymbolTable(const unsigned char* data, std::size_t size) {
    const std::size_t addressSize = m_file.layout().addressSize;
    const std::size_t lengthSize = m_file.layout().lengthSize;
    if (size < 2 * addressSize) {
        return "its symbol table message is cut short";
    }
    const std::uint64_t heapAddress = readUnsigned(data + addressSize, addressSize);
    Bytes heap;
    if (!m_file.read(heapAddress, 8 + 2 * lengthSize + addressSize, heap) ||
        std::memcmp(heap.data(), "HEAP", 4) != 0 || heap[4] != 0) {
        return "its symbol table names a local heap that is not one";
    }
    const std::uint64_t segmentSize = readUnsigned(heap.data() + 8, lengthSize);
    const std::uint64_t segmentAddress =
        readUnsigned(heap.data() + 8 + 2 * lengthSize, addressSize);
    if (!m_file.holds(segmentAddress, segmentSize)) {
        return "its symbol table's local heap declares " + std::to_string(segmentSize) +
               " bytes past the end of the file";
    }
    const std::uint64_t firstFreeBlock = readUnsigned(heap.data() + 8 + lengthSize, lengthSize);
    if (!checkFreeList(segmentAddress, segmentSize, firstFreeBlock)) {
        return "its symbol table's local heap has a damaged list of free blocks";
    }
    return checkSymbolNodes(readUnsigned(data, addressSize));
}

// The members themselves are listed in symbol nodes, the leaves of a B-tree whose keys are
// offsets into the local heap; the library reads each node whole, from whatever address the
// tree gives (an undefined one made it copy from a null pointer).
std::string MessageChecks::checkSymbolNodes(std::uint64_t treeAddress) {
    constexpr unsigned kGroupNodeType = 0;
    const HdfFileBytes::Layout& layout = m_file.layout();
    // A node: "SNOD", version, reserved byte and number of symbols, then room for 2K entries,
    // each a name's heap offset, an object header's address and 24 bytes of cached data.
    const std::uint64_t nodeBytes =
        8 + 2 * std::uint64_t(layout.groupLeafK) * (layout.lengthSize + layout.addressSize + 24);
    return BTreeWalk(m_file, kGroupNodeType, layout.lengthSize, layout.groupTreeK,
                     "its symbol table's index")
        .walk(treeAddress, [&](const unsigned char*, std::uint64_t node) {
            return m_file.holds(node, nodeBytes)
                       ? std::string()
                       : "its symbol table's index names a symbol node past the end of the file";
        });
}

// The library follows a local heap's list of free blocks, allocating a record for each, and
// reads each block's next offset and size wherever the offset points: a list that runs in a
// circle never ends, and a block near the end is read past it. Blocks lie apart, each at least
// two lengths long, so a sound list holds at most the segment's size over that many.
bool MessageChecks::checkFreeList(std::uint64_t segmentAddress, std::uint64_t segmentSize,
                                  std::uint64_t freeBlock) {
    constexpr std::uint64_t kNoFreeBlock = 1;
    if (freeBlock == kNoFreeBlock) {
        return true;
    }
    const std::size_t lengthSize = m_file.layout().lengthSize;
    Bytes segment;
    if (!m_file.read(segmentAddress, segmentSize, segment)) {
        return false;
    }
    const std::uint64_t mostBlocks = segmentSize / (2 * lengthSize);
    for (std::uint64_t blocks = 0; freeBlock != kNoFreeBlock; ++blocks) {
        if (blocks >= mostBlocks || freeBlock >= segmentSize ||
            segmentSize - freeBlock < 2 * lengthSize) {
            return false;
        }
        const unsigned char* block = segment.data() + freeBlock;
        if (readUnsigned(block + lengthSize, lengthSize) > segmentSize - freeBlock) {
            return false;
        }
        freeBlock = readUnsigned(block, lengthSize);
    }
    return true;
}

std::string MessageChecks::checkMessage(unsigned type, const unsigned char* data,
                                        std::size_t size) {
    if (type == message::kSymbolTable) {
        return checkSymbolTable(data, size);
    }
    if (type == message::kDatatype) {
        const std::string problem = checkDatatype(data, size);
        return problem.empty() ? problem : "its datatype message is damaged: " + problem;
    }
    if (type == message::kDataLayout) {
        const std::string problem = checkDataLayout(data, size, m_file.layout().addressSize);
        return problem.empty() ? problem : "its data layout message is damaged: " + problem;
    }
    if (type == message::kFilterPipeline) {
        const std::string problem = checkFilterPipeline(data, size);
        return problem.empty() ? problem : "its filter pipeline message is damaged: " + problem;
    }
    return type == message::kAttribute ? checkAttribute(data, size) : std::string();
}

/// The object headers of one opened file found sound so far: an object's attributes are
/// looked up several times, and its header needs reading only once.
struct SoundHeaders {
    bool known = false;
    unsigned long fileNumber = 0;
    HdfFileBytes::Layout layout;
    std::set<haddr_t> addresses;
};

}  // namespace

std::string checkObjectHeader(hid_t location, haddr_t address) {
    H5O_info_t info;
    if (H5Oget_info2(location, &info, H5O_INFO_BASIC) < 0) {
        return {};
    }
    // The library numbers every file it opens anew, so a number names one opening of a file.
    thread_local SoundHeaders sound;
    if (!sound.known || sound.fileNumber != info.fileno) {
        sound = SoundHeaders();
        if (!HdfFileBytes::describe(location, sound.layout)) {
            return {};
        }
        sound.known = true;
        sound.fileNumber = info.fileno;
    }
    if (sound.addresses.count(address) != 0) {
        return {};
    }
    HdfFileBytes file(sound.layout);
    if (!file.isOpen()) {
        return {};
    }
    MessageChecks checks(file);
    std::string problem = ObjectHeaderWalk(file).walk(
        address, [&checks](unsigned type, const unsigned char* data, std::size_t size) {
            return checks.checkMessage(type, data, size);
        });
    if (problem.empty()) {
        sound.addresses.insert(address);
    }
    return problem;
}

std::string checkOwnObjectHeader(hid_t object) {
    H5O_info_t info;
    return H5Oget_info2(object, &info, H5O_INFO_BASIC) < 0 ? std::string()
                                                           : checkObjectHeader(object, info.addr);
}

}  // namespace HX::internal
