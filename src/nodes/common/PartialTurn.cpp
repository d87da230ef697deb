/*
 * Reduces a shortest-arc quaternion to a unit axis and a half angle, so that any fraction of the
 * turn is rebuilt with one sine and one cosine.
 */
#include "nodes/common/PartialTurn.h"

#include <cmath>

namespace kobu {

PartialTurn::PartialTurn(const Imath::V3f& from, const Imath::V3f& to) {
    if (from.length2() == 0.0f || to.length2() == 0.0f) {
        return;
    }
    Imath::Quatf whole;
    whole.setRotation(from, to);
    const float sine = whole.v.length();
    // Equal directions give a zero vector part, and NaN fails this test too; both keep the zero
    // axis and half angle 0.
    if (!(sine > 0.0f)) {
        return;
    }
    m_axis = whole.v / sine;
    m_halfAngle = std::atan2(sine, whole.r);
}

Imath::Quatf PartialTurn::at(float fraction) const {
    const float angle = m_halfAngle * fraction;
    return Imath::Quatf(std::cos(angle), m_axis * std::sin(angle));
}

Imath::V3f PartialTurn::turnAbout(const Imath::V3f& pivot, const Imath::V3f& point,
                                  float fraction) const {
    return pivot + at(fraction).rotateVector(point - pivot);
}

}  // namespace kobu
