#pragma once

#include <optional>

#include <ImathVec.h>

namespace kobu {

/// The directions a fibre can be turned towards from its surface normal: `side`, at right
/// angles to both the normal and the up vector, and `forward`, the up vector laid into the
/// plane normal to the normal.
///
/// Only directions are kept, so the lengths of the normal and the up vector do not matter.
class TurnFrame {
public:
    /// The frame of `normal` and `up`; empty when either is zero or not finite or when the
    /// two are parallel, since there is then no direction to turn towards.
    static std::optional<TurnFrame> fromNormal(const Imath::V3f& normal, const Imath::V3f& up);

    /// The unit normal the turns start from.
    const Imath::V3f& normal() const { return m_normal; }
    /// normalise(normal × up).
    const Imath::V3f& side() const { return m_side; }
    /// normalise(side × normal).
    const Imath::V3f& forward() const { return m_forward; }

private:
    TurnFrame(const Imath::V3f& normal, const Imath::V3f& side, const Imath::V3f& forward)
        : m_normal(normal), m_side(side), m_forward(forward) {}

    Imath::V3f m_normal;
    Imath::V3f m_side;
    Imath::V3f m_forward;
};

}  // namespace kobu
