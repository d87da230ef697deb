#pragma once

#include <cstddef>
#include <vector>

#include <ImathMatrix.h>
#include <ImathVec.h>

namespace kobu::convert {

/// Where a strand sits: its offset to the surface, and the pose that carries it from its
/// reference to its current place (row vectors, v' = v·R).
struct StrandPlacement {
    Imath::V3f surfaceOffset{0.0f};
    Imath::V3f poseOffset{0.0f};
    Imath::M33f poseRotation;
    /// The inverse (transpose) of `poseRotation`.
    Imath::M33f inversePoseRotation;
};

/// Lays a strand's points out as the vertices of one fibre, the way grown fibres are laid out:
/// the root repeated `repeatEnds` extra times at parameter 0, the inner points at k / n, and
/// the tip repeated `repeatEnds` times at parameter 1.
///
/// Positions are moved by the strand's surface offset. When the strand is taken back from its
/// pose, the pose is undone about the first point as well, so that the fibre sits in its
/// reference place and the fibre's own motion attributes can carry it forward again.
class FibreFromStrand {
public:
    /// `repeatEnds` below 0 counts as 0.
    explicit FibreFromStrand(int repeatEnds);

    /// The vertices of the fibre of a strand of `pointCount` points (at least 1).
    std::size_t vertexCount(std::size_t pointCount) const { return pointCount + 2 * m_repeatEnds; }

    /// Writes `vertexCount(points.size())` positions and parameters along the fibre. `points`
    /// must not be empty.
    void write(const std::vector<Imath::V3f>& points, const StrandPlacement& placement,
               bool undoPose, Imath::V3f* positions, float* parameters) const;

private:
    std::size_t m_repeatEnds;
};

}  // namespace kobu::convert
