/*
 * Implements the group tests: worldPoint places an element in world space, and insideSphere or
 * onChosenSide tests that point.
 */
#include "nodes/group/GroupMembership.h"

#include <cmath>

namespace kobu::group {

GroupMembership::GroupMembership(const Imath::V3f& origin, float radius, int sidedness,
                                 float distanceFromSurface)
    : m_origin(origin),
      m_inverseRadiusSquared(1.0f / (radius * radius)),
      m_sidedness(sidedness),
      m_distanceFromSurface(distanceFromSurface) {}

std::optional<Imath::V3f> GroupMembership::worldPoint(const Imath::V3f& v, const Imath::M44f& m) {
    // The homogeneous w of the point as a row vector with w = 1; for an affine matrix it is 1, and
    // the divisions below change nothing.
    const float w = v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + m[3][3];
    if (w == 0.0f) {
        return std::nullopt;
    }
    const Imath::V3f point((v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0]) / w,
                           (v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1]) / w,
                           (v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2]) / w);
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        return std::nullopt;
    }
    return point;
}

bool GroupMembership::insideSphere(const Imath::V3f& point) const {
    return (m_origin - point).length2() * m_inverseRadiusSquared <= 1.0f;
}

bool GroupMembership::onChosenSide(const Imath::V3f& point, const Imath::V3f& closest,
                                   const Imath::V3f& normal) const {
    const Imath::V3f offset = point - closest;
    const float distance = offset.length();
    // Close To Surface ignores the normal; only the distance counts.
    if (m_sidedness == CloseToSurface) {
        return distance <= m_distanceFromSurface;
    }
    // A point on the surface has a zero offset; keeping it zero makes side 0, which both
    // comparisons accept.
    const Imath::V3f direction = distance > 0.0f ? offset / distance : offset;
    const float side = normal.dot(direction);
    switch (m_sidedness) {
        case InsideBelow:
            return side <= 0.0f;
        case OutsideAbove:
            return side >= 0.0f;
        // Any other sidedness value selects nothing.
        default:
            return false;
    }
}

}  // namespace kobu::group
