#pragma once

#include <cstddef>
#include <vector>

#include <ImathVec.h>

namespace kobu {

/// A twist-free frame along one fibre, taken from the fibre as it was before any change: the
/// tangent of the uniform Catmull-Rom curve through its points and a normal carried along by
/// parallel transport, both looked up by arc length.
///
/// Meant as per-thread scratch: `build` reuses the storage of the previous fibre, so a worker
/// allocates only when a fibre is longer than any before it.
class CurveFrames {
public:
    /// Captures `count` points and transports a normal along them. The first normal is
    /// the world up direction made perpendicular to `fibreNormal` and then to the first
    /// tangent; when that runs along the tangent, the chord from first to last point stands in,
    /// and when neither gives a direction (a straight fibre whose normal is up), the world
    /// axis least aligned with the tangent does. A one-point curve has `fibreNormal` as its
    /// tangent. Returns false for an empty curve.
    bool build(const Imath::V3f* points, std::size_t count, const Imath::V3f& fibreNormal);

    /// The length of the curve's polyline.
    float length() const { return m_arcLengths.empty() ? 0.0f : m_arcLengths.back(); }
    /// The point at arc length `s` on the polyline; before the start and beyond the end the
    /// curve runs on straight along its end tangents.
    Imath::V3f pointAt(float s) const;
    /// The unit tangent at arc length `s`, clamped to the curve.
    Imath::V3f tangentAt(float s) const;
    /// The transported normal at arc length `s`: the normals of the segment's two ends blended
    /// linearly and normalised; the first normal before the start, the last beyond the end.
    Imath::V3f normalAt(float s) const;

private:
    /// The tangent of the spline at arc length `s`, within the curve.
    Imath::V3f splineTangent(float s) const;
    /// The 1-based segment whose running length first reaches `s`, for 0 < s ≤ length.
    std::size_t segmentReaching(float s) const;
    /// How far along `segment` the arc length `s` lies, from 0 to 1.
    float segmentFraction(std::size_t segment, float s) const;
    const Imath::V3f& clampedPoint(long index) const;

    std::vector<Imath::V3f> m_points;
    /// Running sums of the segment lengths; the first entry is 0.
    std::vector<float> m_arcLengths;
    std::vector<Imath::V3f> m_normals;
    /// The tangent at each point.
    std::vector<Imath::V3f> m_tangents;
    Imath::V3f m_fibreNormal{0.0f};
};

}  // namespace kobu
