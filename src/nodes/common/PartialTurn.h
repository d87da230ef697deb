#pragma once

#include <ImathQuat.h>
#include <ImathVec.h>

namespace kobu {

/// The shortest-arc rotation from one direction onto another, taken any fraction of the way:
/// fraction 1 is the whole turn, 0.5 half of it, −1 the whole turn backwards.
///
/// Keeps the rotation's unit axis and half angle, so a fraction costs one sine and one cosine
/// and fractions of one turn compose exactly by adding up.
class PartialTurn {
public:
    /// The turn from `from` onto `to` (neither needs to be of unit length). Turning a vector
    /// onto itself, or from or onto a zero vector, is no turn at all.
    PartialTurn(const Imath::V3f& from, const Imath::V3f& to);

    /// The unit quaternion of `fraction` of the turn.
    Imath::Quatf at(float fraction) const;
    /// `point` turned by `fraction` of the turn about `pivot`.
    Imath::V3f turnAbout(const Imath::V3f& pivot, const Imath::V3f& point, float fraction) const;

    /// The whole turn's half angle in radians (a quarter turn has π/4).
    float halfAngle() const { return m_halfAngle; }
    /// The unit axis of the turn; zero when there is no turn.
    const Imath::V3f& axis() const { return m_axis; }

private:
    Imath::V3f m_axis{0.0f};
    float m_halfAngle = 0.0f;
};

}  // namespace kobu
