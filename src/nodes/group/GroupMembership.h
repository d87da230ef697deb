#pragma once

#include <optional>

#include <ImathMatrix.h>
#include <ImathVec.h>

namespace kobu::group {

/// The tests that decide whether an element joins a group, for one evaluation's settings.
///
/// Points are tested in world space: `worldPoint` takes an element's value there through the
/// object's world matrix.
class GroupMembership {
public:
    /// The "mode" menu.
    enum Mode : int { BoundingVolume = 0, BoundingObject = 1, Expression = 2 };
    /// The "sidedness" menu of the "Bounding Object" mode.
    enum Sidedness : int { InsideBelow = 0, OutsideAbove = 1, CloseToSurface = 2 };

    /// A sphere of `radius` around `origin`; for the surface modes, the side to keep and how
    /// close to the surface "Close To Surface" means.
    GroupMembership(const Imath::V3f& origin, float radius, int sidedness,
                    float distanceFromSurface);

    /// `value` transformed by `ws` as a point with perspective division, row vector times
    /// matrix. Nothing when the division is by 0 or the result is not finite (a degenerate
    /// matrix places the element nowhere, so it joins no group).
    static std::optional<Imath::V3f> worldPoint(const Imath::V3f& value, const Imath::M44f& ws);

    /// Whether `point` lies within the sphere, its surface included.
    bool insideSphere(const Imath::V3f& point) const;

    /// Whether `point` lies on the chosen side of a surface whose closest point to it is
    /// `closest`, with surface normal `normal` there. A point on the surface is on both sides.
    bool onChosenSide(const Imath::V3f& point, const Imath::V3f& closest,
                      const Imath::V3f& normal) const;

    /// Whether an expression value selects an element: its integer part is above 0.
    static bool expressionSelects(double value) { return value >= 1.0; }

private:
    Imath::V3f m_origin;
    /// 1 / radius², so the sphere test needs no division per element.
    float m_inverseRadiusSquared;
    int m_sidedness;
    float m_distanceFromSurface;
};

}  // namespace kobu::group
