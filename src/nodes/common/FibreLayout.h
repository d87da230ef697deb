#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <ImathVec.h>

#include "geo/GeoObject.h"

namespace kobu {

/// Where the vertices of each fibre of a fibres object lie in its per-vertex arrays, checked
/// once against the object's points so that nodes can index "P" without further tests.
///
/// Fibre f owns the vertices [first(f), first(f) + count(f)). "rootID" gives the first vertex
/// when it holds one value per fibre; otherwise the vertex counts are summed. Reads are
/// thread-safe; the object's "P" must stay in place while the layout is used.
class FibreLayout {
public:
    FibreLayout() = default;

    /// Lays out the first `fibreCount` fibres of `fibres`. Returns false, with the reason in
    /// `error`, when "numVertices" is short, a count is negative or a fibre runs outside "P".
    bool build(HX::GeoObject& fibres, std::size_t fibreCount, std::string& error);

    std::size_t fibreCount() const { return m_first.size(); }
    std::size_t first(std::size_t fibre) const { return m_first[fibre]; }
    std::size_t count(std::size_t fibre) const { return m_count[fibre]; }
    /// The fibre's first vertex position, writable.
    Imath::V3f* points(std::size_t fibre) const { return m_positions + m_first[fibre]; }
    /// The most vertices any fibre has.
    std::size_t longestFibre() const { return m_longest; }

private:
    std::vector<std::size_t> m_first;
    std::vector<std::size_t> m_count;
    Imath::V3f* m_positions = nullptr;
    std::size_t m_longest = 0;
};

}  // namespace kobu
