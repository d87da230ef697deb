#pragma once

#include <ImathMatrix.h>
#include <ImathVec.h>

namespace kobu::displacement {

/// Moves the vertices of one element (a fibre or a particle) by per-vertex displacements
/// given in the element's rest frame, so that once the element's pose is baked each vertex
/// has moved by its displacement carried through the pose, exactly once.
///
/// An element with a pose (a rotation R and an offset o, baked as (p − pivot)·R + pivot + o)
/// keeps its first vertex where it is and carries that vertex's displacement δ₀ in its
/// offset as δ₀·R; every later vertex moves by its own displacement less δ₀, which the offset
/// then adds back. The first vertex therefore stays on its rest pivot, and nodes that take
/// the element into its pose about that vertex see the same posed element as the final bake.
/// An element without a pose simply moves each vertex by its displacement.
///
/// Not thread-safe; one object per element and thread.
class ElementDisplacement {
public:
    /// The displacement along `direction` (made unit length) by `amount` × `weight`; zero
    /// when the direction is zero or the result is not finite, so a bad value moves nothing.
    static Imath::V3f along(const Imath::V3d& direction, float amount, float weight);

    /// An element without a pose.
    ElementDisplacement() = default;
    /// An element whose pose has the rotation `rotation` and the offset `offset` (updated in
    /// place; it must outlive this object).
    ElementDisplacement(Imath::V3f& offset, const Imath::M33f& rotation)
        : m_offset(&offset), m_rotation(rotation) {}

    /// Moves the element's next vertex (the first call is its first vertex) by `displacement`.
    void move(Imath::V3f& point, const Imath::V3f& displacement);

private:
    Imath::V3f* m_offset = nullptr;
    Imath::M33f m_rotation;
    /// The first vertex's displacement, carried by the offset; unset until the first move.
    Imath::V3f m_carried;
    bool m_first = true;
};

}  // namespace kobu::displacement
