/*
 * Learns an object's file path, user block and field sizes from the library, then reads the file
 * through a stream, shifting addresses by the user block and refusing reads past its end.
 */
#include "cache/HdfFileBytes.h"

#include <H5Fpublic.h>
#include <H5Ppublic.h>

namespace HX::internal {

// Takes the last byte first, so bytes 0x34 0x12 give 0x1234; a size of 0 gives 0.
std::uint64_t readUnsigned(const unsigned char* at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = value << 8 | at[i];
    }
    return value;
}

bool HdfFileBytes::describe(hid_t object, Layout& layout) {
    const hid_t file = H5Iget_file_id(object);
    const hid_t creation = file < 0 ? -1 : H5Fget_create_plist(file);
    const ssize_t nameLength = file < 0 ? -1 : H5Fget_name(file, nullptr, 0);
    hsize_t userBlock = 0;
    // Each query runs only when the ones before it succeeded, so no negative id reaches the
    // library.
    bool described = creation >= 0 && nameLength > 0 &&
                     H5Pget_userblock(creation, &userBlock) >= 0 &&
                     H5Pget_sizes(creation, &layout.addressSize, &layout.lengthSize) >= 0 &&
                     H5Pget_sym_k(creation, &layout.groupTreeK, &layout.groupLeafK) >= 0 &&
                     H5Pget_istore_k(creation, &layout.chunkTreeK) >= 0;
    if (described) {
        // One extra byte holds the zero the library writes after the name; it is trimmed off
        // afterwards.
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
    // Sizes beyond 8 bytes are refused because readUnsigned holds no more.
    return described && layout.addressSize >= 1 && layout.addressSize <= 8 &&
           layout.lengthSize >= 1 && layout.lengthSize <= 8;
}

// The layout is kept by reference and must outlive this object.
HdfFileBytes::HdfFileBytes(const Layout& layout)
    : m_layout(layout), m_file(layout.path, std::ios::binary | std::ios::ate) {
    const std::streamoff size = m_file.tellg();
    m_open = m_file && size >= 0 && std::uint64_t(size) >= layout.base;
    m_size = m_open ? std::uint64_t(size) : 0;
}

bool HdfFileBytes::holds(std::uint64_t address, std::uint64_t length) const {
    const std::uint64_t available = m_size - m_layout.base;
    // Comparing against available minus address avoids overflow: with 100 bytes available, 10
    // bytes at 90 fit and 11 do not.
    return m_open && address <= available && length <= available - address;
}

bool HdfFileBytes::read(std::uint64_t address, std::uint64_t length, Bytes& bytes) {
    if (!holds(address, length)) {
        return false;
    }
    bytes.resize(std::size_t(length));
    m_file.seekg(std::streamoff(m_layout.base + address));
    return bool(m_file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length)));
}

}  // namespace HX::internal
