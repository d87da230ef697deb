/*
 * Moves a fibre between its reference pose and the current pose, so that WindPush::apply can work
 * in the current pose.
 */
#include "nodes/motion/WindPush.h"

namespace kobu::motion {

void WindPush::pose(const WindFibre& fibre) {
    const Imath::V3f* p = fibre.positions;
    const Imath::V3f root = p[0];
    m_posed.resize(fibre.vertexCount);
    m_segments.resize(fibre.vertexCount);
    // Segment 0 is never filled; apply starts at vertex 1.
    m_posed[0] = root + fibre.offset;
    for (std::size_t j = 1; j < fibre.vertexCount; ++j) {
        m_posed[j] = (p[j] - root) * fibre.rotation + root + fibre.offset;
        m_segments[j] = m_posed[j] - m_posed[j - 1];
    }
}

void WindPush::unpose(const WindFibre& fibre) const {
    // The pose rotation is orthonormal, so its transpose undoes it.
    const Imath::M33f undo = fibre.rotation.transposed();
    Imath::V3f* p = fibre.positions;
    const Imath::V3f& posedRoot = m_posed[0];
    for (std::size_t j = 1; j < fibre.vertexCount; ++j) {
        // The root p[0] is never written, so it stays where it was. Every other vertex is taken
        // back by the inverse of pose: undo the offset, then rotate back about the root.
        p[j] = (m_posed[j] - posedRoot) * undo + posedRoot - fibre.offset;
    }
}

}  // namespace kobu::motion
