/*
 * enter rotates a fibre's points about its root and shifts them by the offset; leave reverses this
 * with the transpose computed once in the constructor.
 */
#include "nodes/common/FibrePoseFrame.h"

namespace kobu {

FibrePoseFrame::FibrePoseFrame() : m_offset(0.0f) {}

FibrePoseFrame::FibrePoseFrame(const Imath::M33f& rotation, const Imath::V3f& offset)
    : m_rotation(rotation), m_inverseRotation(rotation.transposed()), m_offset(offset) {}

void FibrePoseFrame::enter(const Imath::V3f* points, std::size_t count, Imath::V3f* posed) const {
    if (count == 0) {
        return;
    }
    const Imath::V3f root = points[0];
    // With identity R and offset (1, 0, 0), root (0, 0, 0) and vertex (0, 2, 0) become (1, 0, 0)
    // and (1, 2, 0); leave turns the vertex back into (0, 2, 0).
    posed[0] = root + m_offset;
    for (std::size_t j = 1; j < count; ++j) {
        posed[j] = (points[j] - root) * m_rotation + root + m_offset;
    }
}

void FibrePoseFrame::leave(const Imath::V3f* posed, std::size_t count, Imath::V3f* points) const {
    if (count == 0) {
        return;
    }
    const Imath::V3f posedRoot = posed[0];
    for (std::size_t j = 1; j < count; ++j) {
        points[j] = (posed[j] - posedRoot) * m_inverseRotation + posedRoot - m_offset;
    }
}

}  // namespace kobu
