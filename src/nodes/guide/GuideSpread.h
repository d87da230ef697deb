#pragma once

#include <ImathMatrix.h>
#include <ImathQuat.h>
#include <ImathRandom.h>

namespace kobu::guide {

/// The random spread of one fibre around the direction of its guides, and the draw that also
/// scales its random attraction.
///
/// The draw r gives the amount f = (2r − 1)·spread (in double, rounded to float). When f is not
/// 0, a random direction of the upper hemisphere (y ≥ 0), carried into the fibre's pose, gives
/// the rotation q1 from +y onto it, and the spread is the spherical interpolation from no turn
/// to q1 by f: Imath's `slerp` as it stands, which, unlike the shortest-arc form, never flips
/// q1, so a negative f turns the other way.
class GuideSpread {
public:
    /// Draws the fibre's spread from its random stream: one draw for r, then, only when f is
    /// not 0, Imath's `hollowSphereRand` for the direction.
    static GuideSpread draw(Imath::Rand32& random, float spread, const Imath::M33f& poseRotation);

    /// The first draw of the fibre, in [0, 1).
    float draw() const { return m_draw; }
    /// Whether the spread turns anything (f ≠ 0).
    bool turns() const { return m_amount != 0.0f; }
    /// The spread rotation; the identity when `turns()` is false.
    const Imath::Quatf& rotation() const { return m_rotation; }

private:
    float m_draw = 0.0f;
    float m_amount = 0.0f;
    Imath::Quatf m_rotation;
};

}  // namespace kobu::guide
