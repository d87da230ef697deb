#pragma once

#include <ImathVec.h>

namespace HX {

/// The uniform Catmull-Rom curve through four control points, used along fibres and strands.
/// Between the two middle points, `t` runs from 0 (at p1) to 1 (at p2).
inline Imath::V3f catmullRomPoint(const Imath::V3f& p0, const Imath::V3f& p1, const Imath::V3f& p2,
                                  const Imath::V3f& p3, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    // Columns of the basis matrix (rows t³, t², t, 1) applied to the powers of t.
    const float w0 = -0.5f * t3 + 1.0f * t2 - 0.5f * t;
    const float w1 = 1.5f * t3 - 2.5f * t2 + 1.0f;
    const float w2 = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
    const float w3 = 0.5f * t3 - 0.5f * t2;
    return w0 * p0 + w1 * p1 + w2 * p2 + w3 * p3;
}

/// The unit direction of the curve of `catmullRomPoint` at `t` (zero where the derivative is).
inline Imath::V3f catmullRomTangent(const Imath::V3f& p0, const Imath::V3f& p1,
                                    const Imath::V3f& p2, const Imath::V3f& p3, float t) {
    const float t2 = t * t;
    const float d0 = -1.5f * t2 + 2.0f * t - 0.5f;
    const float d1 = 4.5f * t2 - 5.0f * t;
    const float d2 = -4.5f * t2 + 4.0f * t + 0.5f;
    const float d3 = 1.5f * t2 - 1.0f * t;
    return (d0 * p0 + d1 * p1 + d2 * p2 + d3 * p3).normalized();
}

}  // namespace HX
