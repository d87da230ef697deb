#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <H5Ipublic.h>

namespace HX::internal {

/// The raw bytes of the HDF5 file an object lives in, read by file address: the checks that
/// look at a structure before the library trusts it read through this, never through the
/// library.
class HdfFileBytes {
public:
    using Bytes = std::vector<unsigned char>;

    /// Where `object`'s file keeps its bytes, and the sizes of its addresses and lengths.
    struct Layout {
        std::string path;
        /// The user block before the file's own address 0.
        std::uint64_t base = 0;
        std::size_t addressSize = 8;
        std::size_t lengthSize = 8;
        /// Half the most children of a node of a group's index, of a group's symbol node, and
        /// of a node of a dataset's index of chunks.
        unsigned groupTreeK = 16;
        unsigned groupLeafK = 4;
        unsigned chunkTreeK = 32;
    };

    /// The layout of `object`'s file; false when the library cannot describe it.
    static bool describe(hid_t object, Layout& layout);

    /// Opens the file `layout` describes; `isOpen()` is false when it cannot be read.
    explicit HdfFileBytes(const Layout& layout);

    bool isOpen() const { return m_open; }
    const Layout& layout() const { return m_layout; }

    /// The `length` bytes at file address `address`; false when they lie past the end.
    bool read(std::uint64_t address, std::uint64_t length, Bytes& bytes);
    /// Whether the `length` bytes at file address `address` lie inside the file.
    bool holds(std::uint64_t address, std::uint64_t length) const;
    /// The bytes the file holds from its address 0 on.
    std::uint64_t size() const { return m_open ? m_size - m_layout.base : 0; }

private:
    const Layout& m_layout;
    std::ifstream m_file;
    std::uint64_t m_size = 0;
    bool m_open = false;
};

/// A little-endian unsigned integer of `size` bytes (at most 8) at `at`.
std::uint64_t readUnsigned(const unsigned char* at, std::size_t size);

/// Whether `address`, read from the file in `addressSize` bytes, is the format's "no address":
/// every bit set.
inline bool isUndefinedAddress(std::uint64_t address, std::size_t addressSize) {
    return address ==
           (addressSize >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * addressSize)) - 1);
}

/// `size` rounded up to a multiple of 8, as the format pads many of its fields.
inline std::uint64_t alignedToEight(std::uint64_t size) {
    return (size + 7) / 8 * 8;
}

}  // namespace HX::internal
