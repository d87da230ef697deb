/*
 * Reads per-fibre rotations and offsets from two attributes and builds one pose frame per fibre on
 * request. Each attribute is used only when it is long enough for every fibre; otherwise its part
 * of the pose falls back to the identity rotation or a zero offset.
 */
#include "nodes/common/FibrePoses.h"

namespace kobu {

FibrePoses::FibrePoses(const HX::GeoObject& fibres, std::size_t fibreCount)
    : m_rotationAttribute(fibres.findAttribute<float>("motion_rotation")),
      m_offsetAttribute(fibres.findAttribute<Imath::V3f>("motion_offset")) {
    if (m_rotationAttribute && m_rotationAttribute->values().size() >= 9 * fibreCount) {
        m_rotations = &m_rotationAttribute->values();
    }
    if (m_offsetAttribute && m_offsetAttribute->values().size() >= fibreCount) {
        m_offsets = &m_offsetAttribute->values();
    }
}

FibrePoseFrame FibrePoses::frame(std::size_t fibre) const {
    Imath::M33f rotation;
    if (m_rotations) {
        // Nine floats per fibre, read row by row: fibre 2 reads floats 18 to 26.
        const float* m = m_rotations->data() + 9 * fibre;
        rotation = Imath::M33f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    }
    return FibrePoseFrame(rotation, m_offsets ? (*m_offsets)[fibre] : Imath::V3f(0.0f));
}

}  // namespace kobu
