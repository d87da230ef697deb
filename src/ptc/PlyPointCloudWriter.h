#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ptc {

/// Writes points (position, normal, radius and extra float channels) into a binary
/// little-endian PLY 1.0 file.
///
/// The points are buffered in blocks of about 1 MiB and written to a temporary file beside
/// the target; `finish` writes the final header (with the exact point count) over a
/// reserved header region and renames the file over the target. Nothing is ever written at
/// the target path before that, and the temporary file is removed when the process is stopped
/// by a signal (see TemporaryFileCleanup). A target that exists but is not a regular file (a
/// fifo, a device, a directory) is refused. Not thread-safe.
class PlyPointCloudWriter {
public:
    /// Opens the temporary file; `error()` is non-empty when that failed.
    PlyPointCloudWriter(const std::string& target, std::vector<std::string> channelNames);
    ~PlyPointCloudWriter();
    PlyPointCloudWriter(const PlyPointCloudWriter&) = delete;
    PlyPointCloudWriter& operator=(const PlyPointCloudWriter&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    const std::string& error() const { return m_error; }

    /// Appends one point; `channels` holds one value per channel. False when the data could
    /// not be written; after a failed write the cloud is abandoned and its temporary removed.
    bool write(const float* position, const float* normal, float radius, const float* channels);

    /// Appends `count` points already laid out by `encodePoint`, `bytes` of them. Same failure
    /// rule as `write`. Used to write large runs of points formatted elsewhere in one call.
    bool writeEncoded(const char* records, std::size_t bytes, std::uint64_t count);

    /// The bytes one point takes in the file.
    std::size_t pointBytes() const { return (7 + m_channelNames.size()) * sizeof(float); }

    /// Lays out one point as the file stores it at `out` (`pointBytes()` of room) and returns
    /// the end of what was written. Thread-safe: points may be formatted on many threads and
    /// their bytes handed to `writeEncoded` in order.
    char* encodePoint(char* out, const float* position, const float* normal, float radius,
                      const float* channels) const;

    /// Completes the file and moves it to the target. False (with `error()`) on failure, in
    /// which case the temporary file is removed and the target left as it was.
    bool finish();

    /// The header for `count` points, padded with a comment to exactly `size` bytes when
    /// `size` is not 0.
    std::string header(std::uint64_t count, std::size_t size) const;

private:
    bool flush();
    void discard(const std::string& error);

    std::string m_target;
    std::string m_temporary;
    std::vector<std::string> m_channelNames;
    std::FILE* m_file = nullptr;
    /// About 1 MiB of points waiting to be written; the first `m_used` bytes are filled.
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    std::size_t m_headerSize = 0;
    std::uint64_t m_count = 0;
    std::string m_error;
    /// The temporary's registration for removal on a signal, or -1.
    int m_cleanupSlot = -1;
};

inline char* PlyPointCloudWriter::encodePoint(char* out, const float* position, const float* normal,
                                              float radius, const float* channels) const {
    std::memcpy(out, position, 3 * sizeof(float));
    std::memcpy(out + 12, normal, 3 * sizeof(float));
    std::memcpy(out + 24, &radius, sizeof(float));
    const std::size_t channelBytes = m_channelNames.size() * sizeof(float);
    if (channelBytes > 0) {
        std::memcpy(out + 28, channels, channelBytes);
    }
    return out + 28 + channelBytes;
}

}  // namespace ptc
