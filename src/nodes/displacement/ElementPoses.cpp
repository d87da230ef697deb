/*
 * Looks up an object's pose attributes once and hands out per-element movers. An element counts as
 * posed only when all three attributes exist and each is long enough for it.
 */
#include "nodes/displacement/ElementPoses.h"

#include <ImathMatrix.h>

namespace kobu::displacement {

ElementPoses::ElementPoses(HX::GeoObject& object)
    : m_offsetAttribute(object.findAttribute<Imath::V3f>("motion_offset")),
      m_rotationAttribute(object.findAttribute<float>("motion_rotation")),
      m_pivotAttribute(object.findAttribute<Imath::V3f>("Pref")) {
    // If any one is missing, m_offsets stays null and every element is moved directly.
    if (m_offsetAttribute && m_rotationAttribute && m_pivotAttribute) {
        m_offsets = &m_offsetAttribute->writableValues();
        m_rotations = &m_rotationAttribute->values();
        m_pivotCount = m_pivotAttribute->values().size();
    }
}

bool ElementPoses::isPosed(std::size_t element) const {
    // Rotations take 9 floats per element, so element 2 needs index 26 to exist.
    return m_offsets && element < m_offsets->size() && element < m_pivotCount &&
           9 * element + 8 < m_rotations->size();
}

ElementDisplacement ElementPoses::displacementOf(std::size_t element) const {
    if (!isPosed(element)) {
        return ElementDisplacement();
    }
    const float* m = m_rotations->data() + 9 * element;
    const Imath::M33f rotation(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    return ElementDisplacement((*m_offsets)[element], rotation);
}

}  // namespace kobu::displacement
