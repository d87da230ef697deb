#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ptc {

/// Reads a binary little-endian PLY point cloud whose first element is "vertex" with float
/// properties only: the layout the built-in writer makes, and the common layout of point
/// tools. Other elements after the vertices are ignored.
///
/// The file is mapped into memory, so opening is cheap whatever its size and the points are
/// read straight from the page cache. The header is checked against the file: the declared
/// point count must fit in the bytes that follow it. Reading points is thread-safe.
class PlyPointCloudReader {
public:
    /// Maps and checks `path`; `error()` says why when `isOpen()` is false.
    explicit PlyPointCloudReader(const std::string& path);
    ~PlyPointCloudReader();
    PlyPointCloudReader(const PlyPointCloudReader&) = delete;
    PlyPointCloudReader& operator=(const PlyPointCloudReader&) = delete;

    bool isOpen() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    std::uint64_t pointCount() const { return m_pointCount; }
    /// The vertex properties in file order ("x", "y", "z", "nx", ...).
    const std::vector<std::string>& propertyNames() const { return m_propertyNames; }
    /// The position of `name` among the properties, or -1.
    int propertyIndex(const std::string& name) const;

    /// Property `property` of point `point`; both must be in range.
    float value(std::uint64_t point, int property) const {
        float result;
        // The body starts wherever the header ends, so values are not aligned for a float load.
        std::memcpy(&result, m_body + (point * m_propertyNames.size() + property) * sizeof(float),
                    sizeof(float));
        return result;
    }

    /// Calls `visit(begin, end)` for consecutive ranges of points covering the cloud, each of
    /// about 32 MiB, and lets go of a range's pages once it is visited: a large cloud read
    /// from start to end never holds much of itself in memory.
    void visitInSlabs(
        const std::function<void(std::uint64_t begin, std::uint64_t end)>& visit) const;

private:
    bool map(const std::string& path);
    bool parseHeader();
    bool parseProperty(const std::string& line);

    const char* m_mapped = nullptr;
    std::size_t m_mappedBytes = 0;
    const char* m_body = nullptr;
    std::uint64_t m_pointCount = 0;
    std::vector<std::string> m_propertyNames;
    std::string m_error;
};

}  // namespace ptc
