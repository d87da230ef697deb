#pragma once

#include <cstdint>

#include <ImathMatrix.h>
#include <ImathVec.h>

namespace kobu::instance {

/// What places one copy of a source object: where it goes and how it is aligned, scaled and
/// twisted, with the random variations drawn from its element's stream.
struct Placement {
    /// Where the copy's origin goes.
    Imath::V3f position{0.0f};
    Imath::V3f scale{1.0f};
    /// The direction the alignment axis is turned onto; need not be of unit length.
    Imath::V3f alignment{0.0f, 1.0f, 0.0f};
    /// Where the next axis after the alignment axis (Y after X, Z after Y, X after Z) leans.
    Imath::V3f up{0.0f, 1.0f, 0.0f};
    /// The source's axis that is aligned: 0 X, 1 Y, 2 Z.
    int axis = 1;
    /// Radians about the alignment axis, applied before the alignment.
    float twist = 0.0f;
    /// How far scale, alignment and twist may vary, each from 0 (not at all) upwards.
    float scaleVariation = 0.0f;
    float alignmentVariation = 0.0f;
    float twistVariation = 0.0f;
    /// The element's random-stream key and the node's seed.
    std::int32_t key = 0;
    std::int32_t seed = 0;
};

/// The transform of a placed copy for row vectors, p·M: scale, then twist and alignment, then
/// the position. Scale variation v (clamped to [0, 1]) multiplies the scale by 1 + v·(2r − 1);
/// alignment variation k adds k times a random direction of the upper hemisphere, turned
/// into the alignment's frame; twist variation w adds (2r − 1)·w radians. A variation of 0
/// makes no draw.
Imath::M44f placementMatrix(const Placement& placement);

/// The rotation (p·R) that takes unit axis `axis` onto `direction` and the next axis into the
/// half-plane of `up` across `direction`; when `up` runs along `direction` (or either is zero),
/// the shortest turn of the axis onto the direction.
Imath::M33f aimWithUp(int axis, const Imath::V3f& direction, const Imath::V3f& up);

/// The matrix that carries normals along with the linear part of `transform` (the cofactors
/// of its upper 3×3, signed by its determinant): normals stay at right angles to surfaces
/// after uneven scaling, and an unchanged direction after a rotation.
Imath::M33f normalMatrix(const Imath::M44f& transform);

}  // namespace kobu::instance
