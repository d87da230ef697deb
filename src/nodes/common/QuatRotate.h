#pragma once

#include <ImathQuat.h>
#include <ImathVec.h>

namespace kobu {

/// `v` turned by `q` as the Hamilton product q·(0, v)·q̄ (q̄ the conjugate). For a unit
/// quaternion this is the rotation q stands for; unlike Imath's `rotateVector` it never divides
/// by the norm, so a quaternion that is not quite unit scales the result the same way wherever
/// it is used.
inline Imath::V3f quatRotate(const Imath::Quatf& q, const Imath::V3f& v) {
    return (q * Imath::Quatf(0.0f, v) * ~q).v;
}

}  // namespace kobu
