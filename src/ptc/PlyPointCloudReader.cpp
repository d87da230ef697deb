/*
 * Maps a PLY file read-only, parses its text header from the first 64 KiB, and points m_body at
 * the float records that follow it. The constructor runs map and then parseHeader; any failure
 * leaves a message in m_error, which isOpen tests. A value is found by index arithmetic over
 * m_propertyNames.size() floats per point. visitInSlabs walks the body in fixed chunks and gives
 * back each chunk's pages once it has been visited. The destructor unmaps only when mapping
 * succeeded.
 */
#include "ptc/PlyPointCloudReader.h"

#include <algorithm>
#include <cerrno>
#include <sstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ptc {

namespace {

/// A header longer than this is not a point cloud header.
constexpr std::size_t kLongestHeader = 1 << 16;
// 32 MiB of point data per slab in visitInSlabs.
constexpr std::uint64_t kSlabBytes = std::uint64_t(32) << 20;

bool parseCount(const std::string& text, std::uint64_t& count) {
    // The largest uint64 has 20 digits, so 19 digits can never overflow std::stoull. Leading zeros
    // are accepted.
    if (text.empty() || text.size() > 19 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    count = std::stoull(text);
    return true;
}

}  // namespace

PlyPointCloudReader::PlyPointCloudReader(const std::string& path) {
    // Messages from map already name the path, so only header errors get the prefix.
    if (map(path) && !parseHeader()) {
        m_error = path + ": " + m_error;
    }
}

PlyPointCloudReader::~PlyPointCloudReader() {
    if (m_mapped) {
        ::munmap(const_cast<char*>(m_mapped), m_mappedBytes);
    }
}

int PlyPointCloudReader::propertyIndex(const std::string& name) const {
    const auto found = std::find(m_propertyNames.begin(), m_propertyNames.end(), name);
    return found == m_propertyNames.end() ? -1 : static_cast<int>(found - m_propertyNames.begin());
}

void PlyPointCloudReader::visitInSlabs(
    const std::function<void(std::uint64_t begin, std::uint64_t end)>& visit) const {
    // The guard against zero bytes per point only keeps the division defined. With 7 floats (28
    // bytes) a slab holds 33554432 / 28 = 1198372 points.
    const std::uint64_t pointBytes = m_propertyNames.size() * sizeof(float);
    const std::uint64_t slab =
        std::max<std::uint64_t>(1, kSlabBytes / std::max<std::uint64_t>(pointBytes, 1));
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (std::uint64_t begin = 0; begin < m_pointCount; begin += slab) {
        const std::uint64_t end = std::min(m_pointCount, begin + slab);
        visit(begin, end);
        // Only whole pages inside the slab: the pages at its edges hold neighbours' points.
        const auto first = reinterpret_cast<std::uintptr_t>(m_body + begin * pointBytes);
        const auto last = reinterpret_cast<std::uintptr_t>(m_body + end * pointBytes);
        // Rounds the slab start up and its end down to page boundaries. With 4096-byte pages,
        // first 5000 and last 20000 give from 8192 and to 16384, so 8192 bytes are released.
        const std::uintptr_t from = (first + page - 1) / page * page;
        const std::uintptr_t to = last / page * page;
        // A slab that does not cover a whole page releases nothing.
        if (to > from) {
            ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
        }
    }
}

bool PlyPointCloudReader::map(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        m_error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    // Fifos, devices and directories are refused here, and so is an empty file, which mmap could
    // not map.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
        ::close(descriptor);
        m_error = path + " is not a point cloud (not a regular file, or empty)";
        return false;
    }
    m_mappedBytes = static_cast<std::size_t>(status.st_size);
    // The mapping stays valid after the descriptor is closed on the next line.
    void* mapped = ::mmap(nullptr, m_mappedBytes, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    if (mapped == MAP_FAILED) {
        m_error = "cannot map " + path + ": " + std::strerror(errno);
        return false;
    }
    m_mapped = static_cast<const char*>(mapped);
    ::madvise(mapped, m_mappedBytes, MADV_SEQUENTIAL);
    return true;
}

bool PlyPointCloudReader::parseHeader() {
    // A file shorter than the limit is searched whole; a header longer than the limit is reported
    // as having no end_header line.
    const std::size_t searched = std::min(m_mappedBytes, kLongestHeader);
    const std::string head(m_mapped, searched);
    // Needs LF line ends; a header written with CRLF is not found.
    const std::size_t end = head.find("\nend_header\n");
    if (head.compare(0, 4, "ply\n") != 0 || end == std::string::npos) {
        m_error = "not a PLY file (no \"ply\" line, or no \"end_header\" line)";
        return false;
    }
    // Only the lines between "ply\n" and the line before end_header are parsed.
    std::istringstream lines(head.substr(4, end - 4));
    std::string line;
    bool inVertex = false;
    bool seenVertex = false;
    bool seenFormat = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "format") {
            std::string format, version;
            words >> format >> version;
            if (format != "binary_little_endian" || version != "1.0") {
                m_error = "only binary little-endian PLY 1.0 clouds are read, not \"" + line + "\"";
                return false;
            }
            seenFormat = true;
        } else if (keyword == "element") {
            std::string name, count;
            words >> name >> count;
            // inVertex is true only while the first element is "vertex"; any later element clears
            // it, so that element's properties are skipped.
            inVertex = !seenVertex && name == "vertex";
            if (!seenVertex && !inVertex) {
                m_error = "the first element is \"" + name + "\", not \"vertex\"";
                return false;
            }
            if (inVertex && !parseCount(count, m_pointCount)) {
                m_error = "the vertex count \"" + count + "\" is not a count";
                return false;
            }
            seenVertex = true;
        } else if (keyword == "property" && inVertex && !parseProperty(line)) {
            return false;
        }
    }
    if (!seenFormat || !seenVertex) {
        m_error = "the header declares no format or no vertex element";
        return false;
    }
    for (const char* axis : {"x", "y", "z"}) {
        if (propertyIndex(axis) < 0) {
            m_error = std::string("the points have no \"") + axis + "\" property";
            return false;
        }
    }
    // end is the index of the newline before "end_header", so adding the marker's 12 bytes gives
    // the first body byte.
    const std::size_t bodyOffset = end + std::string("\nend_header\n").size();
    const std::uint64_t pointBytes = m_propertyNames.size() * sizeof(float);
    // Dividing the remaining bytes avoids multiplying the count, which could overflow. pointBytes
    // is not 0 here because x, y and z exist. For example, 1000 bytes and 12-byte points allow 83
    // points.
    if ((m_mappedBytes - bodyOffset) / pointBytes < m_pointCount) {
        m_error = "the header declares " + std::to_string(m_pointCount) + " points, but only " +
                  std::to_string((m_mappedBytes - bodyOffset) / pointBytes) + " follow it";
        return false;
    }
    m_body = m_mapped + bodyOffset;
    return true;
}

bool PlyPointCloudReader::parseProperty(const std::string& line) {
    std::istringstream words(line);
    std::string keyword, type, name;
    words >> keyword >> type >> name;
    // A missing type or name also fails, because the words left unread stay empty.
    if ((type != "float" && type != "float32") || name.empty()) {
        m_error = "only float point properties are read, not \"" + line + "\"";
        return false;
    }
    // Duplicates are rejected so that propertyIndex always maps a name to one column.
    if (propertyIndex(name) >= 0) {
        m_error = "the property \"" + name + "\" is declared twice";
        return false;
    }
    m_propertyNames.push_back(name);
    return true;
}

}  // namespace ptc
