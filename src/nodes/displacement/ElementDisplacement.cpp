/*
 * Computes displacements along a direction and applies them vertex by vertex, carrying the first
 * vertex's move in the pose offset when the element is posed.
 */
#include "nodes/displacement/ElementDisplacement.h"

#include <cmath>

namespace kobu::displacement {

Imath::V3f ElementDisplacement::along(const Imath::V3d& direction, float amount, float weight) {
    const double length = direction.length();
    // The negated test also rejects a NaN length.
    if (!(length > 0.0) || !std::isfinite(length)) {
        return Imath::V3f(0.0f);
    }
    const Imath::V3f unit(direction / length);
    const Imath::V3f displacement = unit * (amount * weight);
    const bool finite = std::isfinite(displacement.x) && std::isfinite(displacement.y) &&
                        std::isfinite(displacement.z);
    return finite ? displacement : Imath::V3f(0.0f);
}

void ElementDisplacement::move(Imath::V3f& point, const Imath::V3f& displacement) {
    if (!m_offset) {
        point += displacement;
        return;
    }
    if (m_first) {
        m_first = false;
        m_carried = displacement;
        *m_offset += displacement * m_rotation;
        return;
    }
    point += displacement - m_carried;
}

}  // namespace kobu::displacement
