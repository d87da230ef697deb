#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geo/Attribute.h"
#include "geo/GeoObject.h"

namespace kobu {

/// Where the vertices of each fibre of a fibres object lie in its per-vertex arrays: from
/// "rootID" when it holds a value for every fibre, else back to back in fibre order, with
/// "numVertices" vertices each.
///
/// Made only when every fibre's vertices lie inside "P", so that nodes can index per-vertex
/// arrays of that length without further checks. Reads are thread-safe.
class FibreSpans {
public:
    FibreSpans() = default;

    /// Reads the spans of the first `fibreCount` fibres. Returns false and sets `problem` to a
    /// message naming the first fibre whose vertices run outside "P" (or a count that is
    /// negative).
    bool read(const HX::GeoObject& fibres, std::size_t fibreCount, std::string& problem);

    /// The index of the fibre's first vertex.
    std::size_t first(std::size_t fibre) const { return m_firsts[fibre]; }
    /// The fibre's number of vertices.
    std::size_t count(std::size_t fibre) const { return m_counts[fibre]; }
    /// The number of vertices of "P" the spans were checked against.
    std::size_t vertexCount() const { return m_vertexCount; }

private:
    std::vector<std::size_t> m_firsts;
    std::vector<std::size_t> m_counts;
    std::size_t m_vertexCount = 0;
};

}  // namespace kobu
