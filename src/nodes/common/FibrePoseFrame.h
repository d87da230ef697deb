#pragma once

#include <cstddef>

#include <ImathMatrix.h>
#include <ImathVec.h>

namespace kobu {

/// The current pose of one fibre: the rotation R (for row vectors, p·R) and offset o that carry
/// a fibre stored in its reference pose to where its root sits now. A vertex p of a fibre with
/// root r is at (p − r)·R + r + o in the current pose.
///
/// Nodes that steer fibres by curves given in the current pose take the fibre there, work on
/// it, and come back with the transpose of R. The root is never carried back: it keeps the
/// value it was stored with, exactly, instead of one that rounding moved by a few units in the
/// last place.
class FibrePoseFrame {
public:
    /// The rest pose: identity rotation, no offset.
    FibrePoseFrame();
    FibrePoseFrame(const Imath::M33f& rotation, const Imath::V3f& offset);

    /// The rotation R.
    const Imath::M33f& rotation() const { return m_rotation; }
    /// The offset o.
    const Imath::V3f& offset() const { return m_offset; }

    /// Writes the `count` points of a fibre, root first, in the current pose into `posed`
    /// (which may not alias `points`).
    void enter(const Imath::V3f* points, std::size_t count, Imath::V3f* posed) const;

    /// Writes the posed points back into the stored pose: every point after the root turns
    /// about the posed root with the transpose of R and loses the offset. `points[0]` is left
    /// untouched.
    void leave(const Imath::V3f* posed, std::size_t count, Imath::V3f* points) const;

private:
    Imath::M33f m_rotation;
    Imath::M33f m_inverseRotation;
    Imath::V3f m_offset;
};

}  // namespace kobu
