#include "cache/SuperblockCheck.h"

#include <cstdint>
#include <cstring>

#include "cache/HdfFileBytes.h"

namespace HX::internal {

namespace {

constexpr char kSignature[] = "\x89HDF\r\n\x1a\n";
constexpr std::size_t kSignatureBytes = 8;
/// A version 0 superblock: signature, versions, sizes and K values (24 bytes), then the base
/// address, the free space address, the end of file address and the driver information block's
/// address; version 1 has 4 more bytes of K value before them.
constexpr std::size_t kFirstAddressAt = 24;
constexpr std::size_t kDriverBlockHeaderBytes = 16;

/// The position of the superblock: at 0, or after a user block of 512 bytes, 1024, 2048...
std::uint64_t superblockPosition(HdfFileBytes& file) {
    HdfFileBytes::Bytes signature;
    for (std::uint64_t at = 0; at < file.size(); at = at == 0 ? 512 : 2 * at) {
        if (file.read(at, kSignatureBytes, signature) &&
            std::memcmp(signature.data(), kSignature, kSignatureBytes) == 0) {
            return at;
        }
    }
    return file.size();
}

}  // namespace

std::string checkSuperblock(const std::string& path) {
    const HdfFileBytes::Layout whole{path};
    HdfFileBytes file(whole);
    const std::uint64_t position = superblockPosition(file);
    HdfFileBytes::Bytes prefix;
    if (!file.isOpen() || !file.read(position, kFirstAddressAt + 4, prefix)) {
        return {};
    }
    const unsigned version = prefix[8];
    const std::size_t addressSize = prefix[13];
    if (version > 1 || (addressSize != 2 && addressSize != 4 && addressSize != 8)) {
        return {};
    }
    const std::uint64_t addressesAt = position + kFirstAddressAt + (version == 1 ? 4 : 0);
    HdfFileBytes::Bytes addresses;
    if (!file.read(addressesAt, 4 * addressSize, addresses)) {
        return {};
    }
    // Addresses count from the superblock, where the library puts the base of a sound file.
    const std::uint64_t driverBlock = readUnsigned(addresses.data() + 3 * addressSize, addressSize);
    if (isUndefinedAddress(driverBlock, addressSize)) {
        return {};
    }
    HdfFileBytes::Bytes header;
    if (driverBlock > file.size() - position ||
        !file.read(position + driverBlock, kDriverBlockHeaderBytes, header)) {
        return "its driver information block lies past the end of the file";
    }
    const std::uint64_t declared = readUnsigned(header.data() + 4, 4);
    if (!file.holds(position + driverBlock, kDriverBlockHeaderBytes + declared)) {
        return "its driver information block declares " + std::to_string(declared) +
               " bytes past the end of the file";
    }
    return {};
}

}  // namespace HX::internal
