#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace HX {
class GeoTriMeshFn;
}

namespace kobu::scatter {

/// The area-weighted choice of a triangle for the Scatter node: the running totals of the
/// eligible triangles' areas, normalised to end at 1, beside the eligible triangle indices.
/// A uniform number in [0, 1) then picks a triangle with probability proportional to its area.
///
/// A triangle is eligible when no face set applies or its source face is in the face set.
/// Built on one thread; read-only afterwards and safe to query from any number of threads.
class AreaTable {
public:
    /// Rebuilds the table over `surface`'s triangles in order. `faceSet` restricts the eligible
    /// triangles to those whose face id it holds; null means every triangle is eligible.
    void build(const HX::GeoTriMeshFn& surface, const std::set<int>* faceSet);
    /// Empties the table (total area 0, nothing eligible).
    void clear();

    /// The summed area of the eligible triangles, accumulated in triangle order.
    float totalArea() const { return m_totalArea; }
    bool empty() const { return m_triangles.empty(); }
    /// Whether triangle `triangle` of the surface the table was built on is eligible.
    bool isEligible(std::size_t triangle) const {
        return triangle < m_eligible.size() && m_eligible[triangle] != 0;
    }

    /// The eligible triangle whose normalised running total is the first not below `r`
    /// (`r` in [0, 1)). The table must not be empty.
    std::int32_t pick(float r) const;

private:
    std::vector<float> m_runningTotals;
    std::vector<std::int32_t> m_triangles;
    std::vector<std::uint8_t> m_eligible;
    float m_totalArea = 0.0f;
};

}  // namespace kobu::scatter
