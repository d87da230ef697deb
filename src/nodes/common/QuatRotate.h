#pragma once

#include <ImathQuat.h>
#include <ImathVec.h>

#include "geo/Vec3x4.h"

namespace kobu {

/// `v` turned by `q` as the Hamilton product q·(0, v)·q̄ (q̄ the conjugate). For a unit
/// quaternion this is the rotation q stands for; unlike Imath's `rotateVector` it never divides
/// by the norm, so a quaternion that is not quite unit scales the result the same way wherever
/// it is used.
inline Imath::V3f quatRotate(const Imath::Quatf& q, const Imath::V3f& v) {
    return (q * Imath::Quatf(0.0f, v) * ~q).v;
}

#if defined(__SSE2__)
/// `quatRotate` of four vectors at once, bit for bit: Imath's quaternion product written out
/// term by term, (r1, v1)·(r2, v2) = (r1·r2 − v1·v2, r1·v2 + v1·r2 + v1 × v2), including the
/// products with the 0 of (0, v) that only matter for infinities and signed zeros.
inline HX::Vec3x4 quatRotate(const Imath::Quatf& q, const HX::Vec3x4& v) {
    const HX::Float4 r(q.r);
    const HX::Vec3x4 u = HX::Vec3x4::broadcast(q.v);
    const HX::Float4 zero(0.0f);
    const HX::Float4 r1 = r * zero - (u ^ v);
    const HX::Vec3x4 v1 = r * v + u * zero + u % v;
    const HX::Vec3x4 conjugate = -u;
    return r1 * conjugate + v1 * r + v1 % conjugate;
}
#endif

}  // namespace kobu
