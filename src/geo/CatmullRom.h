#pragma once

#include <ImathVec.h>

namespace HX {

/// The weights of the four control points of a uniform Catmull-Rom segment at `t`, in the
/// curve's point and in its derivative: the columns of the basis matrix (rows t³, t², t, 1)
/// applied to the powers of t, and their derivatives. `Number` is float, or a type that works
/// on several floats at once with the same arithmetic.
template <typename Number>
struct CatmullRomWeightsOf {
    Number w0;
    Number w1;
    Number w2;
    Number w3;

    static CatmullRomWeightsOf point(Number t) {
        const Number t2 = t * t;
        const Number t3 = t2 * t;
        return {-0.5f * t3 + 1.0f * t2 - 0.5f * t, 1.5f * t3 - 2.5f * t2 + 1.0f,
                -1.5f * t3 + 2.0f * t2 + 0.5f * t, 0.5f * t3 - 0.5f * t2};
    }

    static CatmullRomWeightsOf slope(Number t) {
        const Number t2 = t * t;
        return {-1.5f * t2 + 2.0f * t - 0.5f, 4.5f * t2 - 5.0f * t, -4.5f * t2 + 4.0f * t + 0.5f,
                1.5f * t2 - 1.0f * t};
    }
};

using CatmullRomWeights = CatmullRomWeightsOf<float>;

/// The uniform Catmull-Rom curve through four control points, used along fibres and strands.
/// Between the two middle points, `t` runs from 0 (at p1) to 1 (at p2).
inline Imath::V3f catmullRomPoint(const Imath::V3f& p0, const Imath::V3f& p1, const Imath::V3f& p2,
                                  const Imath::V3f& p3, float t) {
    const CatmullRomWeights w = CatmullRomWeights::point(t);
    return w.w0 * p0 + w.w1 * p1 + w.w2 * p2 + w.w3 * p3;
}

/// The unit direction of the curve of `catmullRomPoint` at `t` (zero where the derivative is).
inline Imath::V3f catmullRomTangent(const Imath::V3f& p0, const Imath::V3f& p1,
                                    const Imath::V3f& p2, const Imath::V3f& p3, float t) {
    const CatmullRomWeights d = CatmullRomWeights::slope(t);
    return (d.w0 * p0 + d.w1 * p1 + d.w2 * p2 + d.w3 * p3).normalized();
}

}  // namespace HX
