#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace kobu_fuzz {

/// Bytes held in a file of the shared-memory file system (/dev/shm, falling back to /tmp), so
/// that readers that only take a path (HDF5, the image formats, the OBJ loader) read a fuzz
/// input without touching the disk. HDF5 resolves the real path of what it opens, which rules
/// out anonymous memory files. The file is removed with the object.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) {
        for (const char* folder : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(folder) + "/kobu-fuzz-XXXXXX";
            const int descriptor = ::mkstemp(pattern.data());
            if (descriptor < 0) {
                continue;
            }
            m_path = pattern;
            m_isOpen = writeAll(descriptor, data, size);
            ::close(descriptor);
            return;
        }
    }
    ~MemoryFile() {
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    /// False when the file could not be made (then there is nothing to read).
    bool isOpen() const { return m_isOpen; }
    /// A path that opens the bytes.
    const std::string& path() const { return m_path; }

private:
    static bool writeAll(int descriptor, const std::uint8_t* data, std::size_t size) {
        std::size_t written = 0;
        while (written < size) {
            const ssize_t step = ::write(descriptor, data + written, size - written);
            if (step <= 0) {
                return false;
            }
            written += static_cast<std::size_t>(step);
        }
        return true;
    }

    std::string m_path;
    bool m_isOpen = false;
};

}  // namespace kobu_fuzz
