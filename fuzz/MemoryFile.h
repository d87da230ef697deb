#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace kobu_fuzz {

/// Bytes held in an anonymous in-memory file, reachable by a path, so that readers that only
/// take a path (HDF5, the image formats, the OBJ loader) read a fuzz input without touching
/// the disk. Closing the descriptor frees the memory.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size)
        : m_descriptor(::memfd_create("kobu-fuzz", MFD_CLOEXEC)) {
        std::size_t written = 0;
        while (m_descriptor >= 0 && written < size) {
            const ssize_t step = ::write(m_descriptor, data + written, size - written);
            if (step <= 0) {
                break;
            }
            written += static_cast<std::size_t>(step);
        }
        m_path = "/proc/self/fd/" + std::to_string(m_descriptor);
    }
    ~MemoryFile() {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    /// False when the in-memory file could not be made (then there is nothing to read).
    bool isOpen() const { return m_descriptor >= 0; }
    /// A path that opens the bytes.
    const std::string& path() const { return m_path; }

private:
    int m_descriptor;
    std::string m_path;
};

}  // namespace kobu_fuzz
