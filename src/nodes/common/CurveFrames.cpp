/*
 * Builds a frame along one fibre and answers arc-length queries on it. `build` must run before any
 * query, because it stores the points, their running arc lengths, and one spline tangent and one
 * transported normal per point. Queries find their place through `segmentReaching` and
 * `segmentFraction`. Points and normals are blended linearly along the polyline, while tangents
 * come from the Catmull-Rom spline. Empty and one-point curves, and arc lengths outside [0,
 * length], each get their own answer.
 */
#include "nodes/common/CurveFrames.h"

#include <algorithm>
#include <cmath>

#include <ImathQuat.h>

#include "geo/CatmullRom.h"

namespace kobu {

namespace {
/// The float epsilon 2^-23: how close to the tangent the reference may run before the chord
/// takes over.
constexpr float kFloatEpsilon = 1.1920929e-7f;
const Imath::V3f kUp(0.0f, 1.0f, 0.0f);

/// The world axis least aligned with `tangent`, made perpendicular to it: the start of a
/// frame when neither up nor the chord gives one (a straight fibre growing straight up).
Imath::V3f perpendicularAxis(const Imath::V3f& tangent) {
    const Imath::V3f magnitude(std::abs(tangent.x), std::abs(tangent.y), std::abs(tangent.z));
    Imath::V3f axis(1.0f, 0.0f, 0.0f);
    // Picks the axis of the smallest tangent component, x on ties; for the tangent (0, 1, 0)
    // neither test passes, so x is used.
    if (magnitude.y < magnitude.x && magnitude.y <= magnitude.z) {
        axis = Imath::V3f(0.0f, 1.0f, 0.0f);
    } else if (magnitude.z < magnitude.x && magnitude.z < magnitude.y) {
        axis = Imath::V3f(0.0f, 0.0f, 1.0f);
    }
    return (axis - (axis ^ tangent) * tangent).normalized();
}
}  // namespace

bool CurveFrames::build(const Imath::V3f* points, std::size_t count,
                        const Imath::V3f& fibreNormal) {
    m_points.assign(points, points + count);
    m_arcLengths.resize(count);
    m_normals.resize(count);
    m_tangents.resize(count);
    m_fibreNormal = fibreNormal;
    if (count == 0) {
        return false;
    }
    float running = 0.0f;
    m_arcLengths[0] = 0.0f;
    for (std::size_t k = 1; k < count; ++k) {
        running += (m_points[k] - m_points[k - 1]).length();
        m_arcLengths[k] = running;
    }

    // Up with its part along the fibre's normal removed.
    const Imath::V3f normal = fibreNormal.normalized();
    // (n × up) × n is up without its part along n; it has no length when n is parallel to up.
    Imath::V3f reference = ((normal % kUp) % normal).normalized();
    if (count == 1) {
        m_normals[0] = (normal % (reference % normal)).normalized();
        return true;
    }
    // Tangents are filled first because splineTangent needs the finished arc lengths.
    for (std::size_t i = 0; i < count; ++i) {
        m_tangents[i] = splineTangent(m_arcLengths[i]);
    }
    Imath::V3f previousTangent;
    for (std::size_t i = 0; i < count; ++i) {
        const Imath::V3f& tangent = m_tangents[i];
        if (i == 0) {
            const float along = reference ^ tangent;
            // Holds only when `along` lies within a relative epsilon of 1: along = 1 gives 0 ≥ 0,
            // and along = 0.5 fails.
            if (std::abs(along) * kFloatEpsilon >= std::abs(1.0f - along)) {
                reference = (m_points[count - 1] - m_points[0]).normalized();
            }
            // t × (r × t) keeps the part of r across the tangent, which is zero when r runs along
            // it.
            m_normals[0] = (tangent % (reference % tangent)).normalized();
            if (m_normals[0] == Imath::V3f(0.0f)) {
                m_normals[0] = perpendicularAxis(tangent);
            }
        } else {
            // Turning the previous normal by the rotation that takes the previous tangent onto
            // this one adds no twist about the curve.
            Imath::Quatf turn;
            turn.setRotation(previousTangent, tangent);
            m_normals[i] = turn.rotateVector(m_normals[i - 1]).normalized();
        }
        previousTangent = tangent;
    }
    return true;
}

const Imath::V3f& CurveFrames::clampedPoint(long index) const {
    const long last = static_cast<long>(m_points.size()) - 1;
    // Out-of-range indices repeat the end points, which gives the first and last segments their
    // missing spline neighbours.
    return m_points[static_cast<std::size_t>(std::clamp(index, 0L, last))];
}

std::size_t CurveFrames::segmentReaching(float s) const {
    // Starting the search at entry 1 keeps the result at least 1, so segment − 1 is always valid;
    // for lengths [0, 1, 3], s = 2 gives 2.
    const auto found = std::lower_bound(m_arcLengths.begin() + 1, m_arcLengths.end(), s);
    const auto segment = static_cast<std::size_t>(found - m_arcLengths.begin());
    return std::min(segment, m_points.size() - 1);
}

float CurveFrames::segmentFraction(std::size_t segment, float s) const {
    const float length = m_arcLengths[segment] - m_arcLengths[segment - 1];
    // Segment 2 of [0, 1, 3] at s = 2 gives 1 − (3 − 2) / 2 = 0.5; a zero-length segment from
    // repeated points gives 0 instead of dividing by zero.
    return length > 0.0f ? 1.0f - (m_arcLengths[segment] - s) / length : 0.0f;
}

Imath::V3f CurveFrames::tangentAt(float s) const {
    if (m_points.size() < 2) {
        return m_fibreNormal;
    }
    s = std::clamp(s, 0.0f, m_arcLengths.back());
    // Fibre vertices usually sit exactly on the curve's points, whose tangents are known.
    const std::size_t e = s == 0.0f ? 0 : segmentReaching(s);
    return m_arcLengths[e] == s ? m_tangents[e] : splineTangent(s);
}

Imath::V3f CurveFrames::splineTangent(float s) const {
    const std::size_t count = m_points.size();
    if (s == 0.0f) {
        return HX::catmullRomTangent(m_points[0], m_points[0], m_points[1],
                                     m_points[std::min<std::size_t>(2, count - 1)], 0.0f);
    }
    const std::size_t e = segmentReaching(s);
    const long i = static_cast<long>(e);
    return HX::catmullRomTangent(clampedPoint(i - 2), clampedPoint(i - 1), clampedPoint(i),
                                 clampedPoint(i + 1), segmentFraction(e, s));
}

Imath::V3f CurveFrames::pointAt(float s) const {
    if (m_points.empty()) {
        return Imath::V3f(0.0f);
    }
    if (s <= 0.0f || m_points.size() == 1) {
        // On a one-point curve tangentAt returns the fibre normal, so the point moves along that
        // normal.
        return m_points.front() + s * tangentAt(0.0f).normalized();
    }
    const float end = m_arcLengths.back();
    if (s >= end) {
        return m_points.back() + (s - end) * tangentAt(end);
    }
    const std::size_t e = segmentReaching(s);
    const float t = segmentFraction(e, s);
    return (1.0f - t) * m_points[e - 1] + t * m_points[e];
}

Imath::V3f CurveFrames::normalAt(float s) const {
    if (m_normals.empty()) {
        return Imath::V3f(0.0f);
    }
    if (m_normals.size() == 1 || s <= 0.0f) {
        return m_normals.front();
    }
    if (s >= m_arcLengths.back()) {
        return m_normals.back();
    }
    const std::size_t e = segmentReaching(s);
    const float t = segmentFraction(e, s);
    return ((1.0f - t) * m_normals[e - 1] + t * m_normals[e]).normalized();
}

}  // namespace kobu
