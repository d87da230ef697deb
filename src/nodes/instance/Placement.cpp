/*
 * Builds the row-vector transform of one placed copy from a Placement: scale, alignment and twist
 * are varied from one element-keyed random stream, the alignment becomes a rotation through
 * aimWithUp, the twist is put in front of it, and the scaled rotation is joined with the position
 * into an affine 4×4. normalMatrix derives the matrix that carries normals through the same linear
 * part, without the common factor of the determinant.
 */
#include "nodes/instance/Placement.h"

#include <algorithm>
#include <cmath>

#include <ImathRandom.h>

#include "geo/ElementRandom.h"
#include "nodes/common/PartialTurn.h"
#include "nodes/common/QuatRotate.h"

namespace kobu::instance {

namespace {

/// Below this squared length a direction is taken as none.
constexpr float kTinySquared = 1e-20f;

// Callers keep `axis` in 0..2; placementMatrix clamps it first.
Imath::V3f unitAxis(int axis) {
    Imath::V3f unit(0.0f);
    unit[axis] = 1.0f;
    return unit;
}

bool isFinite(const Imath::V3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// The rotation matrix (p·R) of a unit quaternion.
Imath::M33f rotationOf(const Imath::Quatf& turn) {
    const Imath::V3f x = quatRotate(turn, Imath::V3f(1, 0, 0));
    const Imath::V3f y = quatRotate(turn, Imath::V3f(0, 1, 0));
    const Imath::V3f z = quatRotate(turn, Imath::V3f(0, 0, 1));
    return Imath::M33f(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z);
}

// One draw scales all three components by the same factor, between 1 − v and 1 + v, so never
// negative: v = 0.5 and r = 0.75 give a factor of 1.25.
Imath::V3f variedScale(const Placement& placement, Imath::Rand32 random) {
    const float variation = std::clamp(placement.scaleVariation, 0.0f, 1.0f);
    if (variation == 0.0f) {
        return placement.scale;
    }
    return placement.scale * (1.0f + variation * (2.0f * random.nextf() - 1.0f));
}

Imath::V3f variedAlignment(const Placement& placement, Imath::Rand32 random) {
    Imath::V3f alignment = placement.alignment;
    // A zero or non-finite alignment falls back to the source's own axis, so the copy stays
    // unturned.
    if (!isFinite(alignment) || alignment.length2() < kTinySquared) {
        alignment = unitAxis(placement.axis);
    }
    alignment.normalize();
    if (placement.alignmentVariation == 0.0f) {
        return alignment;
    }
    // A unit direction with y folded up lies in the hemisphere about +Y; the full turn from +Y
    // onto the alignment centres that hemisphere on the alignment. For alignment (0, 1, 0),
    // variation 1 and spread (1, 0, 0), the sum (1, 1, 0) normalises to a tilt of 45°.
    Imath::V3f spread = Imath::hollowSphereRand<Imath::V3f>(random);
    spread.y = std::abs(spread.y);
    const PartialTurn upToAlignment(Imath::V3f(0.0f, 1.0f, 0.0f), alignment);
    const Imath::V3f varied =
        alignment + placement.alignmentVariation * quatRotate(upToAlignment.at(1.0f), spread);
    return varied.length2() < kTinySquared ? alignment : varied.normalized();
}

float variedTwist(const Placement& placement, Imath::Rand32 random) {
    if (placement.twistVariation == 0.0f) {
        return placement.twist;
    }
    // Twist variation 0.2 with r = 0.25 adds −0.1 radians.
    return placement.twist + (2.0f * random.nextf() - 1.0f) * placement.twistVariation;
}

}  // namespace

Imath::M33f aimWithUp(int axis, const Imath::V3f& direction, const Imath::V3f& up) {
    const Imath::V3f aim = direction.normalized();
    // `^` is the dot and `%` the cross product: `across` is the part of `up` at right angles to
    // the aim. The fallback test is relative to the length of `up`, so an `up` of any length that
    // runs along the aim takes the shortest turn.
    const Imath::V3f across = up - (up ^ aim) * aim;
    if (aim.length2() < kTinySquared || across.length2() < kTinySquared * up.length2() ||
        !isFinite(across)) {
        return rotationOf(PartialTurn(unitAxis(axis), aim).at(1.0f));
    }
    const Imath::V3f next = across.normalized();
    Imath::M33f rotation;
    const int nextAxis = (axis + 1) % 3;
    const int lastAxis = (axis + 2) % 3;
    // Row `axis` is the aim, the next row the leaning direction and the last their cross product;
    // for each axis value this order keeps the frame right-handed (Y, Z, X for axis 1).
    const Imath::V3f last = aim % next;
    for (int c = 0; c < 3; ++c) {
        rotation[axis][c] = aim[c];
        rotation[nextAxis][c] = next[c];
        rotation[lastAxis][c] = last[c];
    }
    return rotation;
}

Imath::M44f placementMatrix(const Placement& placement) {
    const int axis = std::clamp(placement.axis, 0, 2);
    Placement clamped = placement;
    clamped.axis = axis;
    // Scale, alignment and twist each draw from their own generator, all three starting
    // from the element's stream: hashed once, copied for each.
    const bool varies = clamped.scaleVariation != 0.0f || clamped.alignmentVariation != 0.0f ||
                        clamped.twistVariation != 0.0f;
    // The stream is hashed only when something varies; otherwise the default generator is never
    // drawn from, because each helper returns before drawing when its variation is 0.
    const Imath::Rand32 stream =
        varies ? HX::elementRandom(clamped.key, clamped.seed) : Imath::Rand32();
    const Imath::V3f scale = variedScale(clamped, stream);
    const Imath::V3f alignment = variedAlignment(clamped, stream);
    const float twist = variedTwist(clamped, stream);

    Imath::M33f rotation = aimWithUp(axis, alignment, placement.up);
    if (twist != 0.0f) {
        Imath::Quatf twistTurn;
        twistTurn.setAxisAngle(unitAxis(axis), twist);
        // For row vectors the left factor acts first: the twist turns about the source's own axis,
        // then the alignment turns that axis onto its direction.
        rotation = rotationOf(twistTurn) * rotation;
    }

    Imath::M44f matrix;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Scaling row r by scale[r] is diag(scale)·rotation, so p·M scales along the source's
            // axes before rotating. The default matrix is the identity, which leaves the last
            // column (0, 0, 0, 1).
            matrix[r][c] = scale[r] * rotation[r][c];
        }
    }
    matrix[3][0] = placement.position.x;
    matrix[3][1] = placement.position.y;
    matrix[3][2] = placement.position.z;
    return matrix;
}

Imath::M33f normalMatrix(const Imath::M44f& transform) {
    const Imath::V3f r0(transform[0][0], transform[0][1], transform[0][2]);
    const Imath::V3f r1(transform[1][0], transform[1][1], transform[1][2]);
    const Imath::V3f r2(transform[2][0], transform[2][1], transform[2][2]);
    const Imath::V3f c0 = r1 % r2;
    const Imath::V3f c1 = r2 % r0;
    const Imath::V3f c2 = r0 % r1;
    // The rows are the cofactors c0 = r1 × r2 and so on, and r0·c0 is the determinant; flipping by
    // its sign keeps normals pointing outwards through a mirroring transform. Scale (2, 1, 1)
    // gives diag(1, 2, 2), which is the inverse scale times the determinant 2.
    const float sign = (r0 ^ c0) < 0.0f ? -1.0f : 1.0f;
    return Imath::M33f(sign * c0.x, sign * c0.y, sign * c0.z, sign * c1.x, sign * c1.y, sign * c1.z,
                       sign * c2.x, sign * c2.y, sign * c2.z);
}

}  // namespace kobu::instance
