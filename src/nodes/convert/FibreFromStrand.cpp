/*
 * Writes one strand as fibre vertices: the root repeated, the inner points, then the tip repeated,
 * each moved by the surface offset and, when asked, with the pose undone about the first point.
 */
#include "nodes/convert/FibreFromStrand.h"

namespace kobu::convert {

FibreFromStrand::FibreFromStrand(int repeatEnds)
    : m_repeatEnds(repeatEnds > 0 ? static_cast<std::size_t>(repeatEnds) : 0) {}

void FibreFromStrand::write(const std::vector<Imath::V3f>& points, const StrandPlacement& placement,
                            bool undoPose, Imath::V3f* positions, float* parameters) const {
    const Imath::V3f& first = points.front();
    const auto place = [&](const Imath::V3f& point) {
        // Rotates about the root by the inverse pose rotation, then moves by the surface offset
        // minus the pose offset.
        if (undoPose) {
            return (point - first) * placement.inversePoseRotation + first +
                   placement.surfaceOffset - placement.poseOffset;
        }
        return point + placement.surfaceOffset;
    };

    const std::size_t n = points.size();
    std::size_t vertex = 0;
    const Imath::V3f root = place(first);
    // `<=` writes the root once plus m_repeatEnds repeats; with 2 repeats and 4 points, vertices 0
    // to 2 get 0, the next three 1/4, 2/4 and 3/4, and the last two 1, which is 8 = 4 + 2·2.
    for (std::size_t k = 0; k <= m_repeatEnds; ++k, ++vertex) {
        positions[vertex] = root;
        parameters[vertex] = 0.0f;
    }
    const float step = 1.0f / static_cast<float>(n);
    for (std::size_t k = 1; k < n; ++k, ++vertex) {
        positions[vertex] = place(points[k]);
        parameters[vertex] = static_cast<float>(k) * step;
    }
    const Imath::V3f tip = place(points.back());
    for (std::size_t k = 0; k < m_repeatEnds; ++k, ++vertex) {
        positions[vertex] = tip;
        parameters[vertex] = 1.0f;
    }
}

}  // namespace kobu::convert
