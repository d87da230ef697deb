/*
 * Bends copies along the fibres they sit on. For the calling thread, framesOf builds the curve
 * frames of a copy's fibre: its vertices are posed and taken to world space, its normal is turned,
 * and repeatEnds vertices are dropped at each end. The frames are kept keyed by fibre, so later
 * copies on the same fibre reuse them. placePoints reads each point's frame at its axis
 * coordinate, while placeNormals uses the frame at the root.
 */
#include "nodes/instance/BentPlacer.h"

namespace kobu::instance {

BentPlacer::BentPlacer(const GeneratedInstance* copies, const BendingFibres& fibres, int axis)
    : m_copies(copies), m_fibres(fibres), m_axis(axis) {}

const CurveFrames& BentPlacer::framesOf(std::size_t copy) const {
    Scratch& scratch = m_scratch.local();
    const long fibre = m_copies[copy].element;
    if (scratch.fibre == fibre) {
        return scratch.frames;
    }
    const auto f = static_cast<std::size_t>(fibre);
    const std::size_t count = m_fibres.spans->count(f);
    const FibrePoseFrame pose = m_fibres.poses->frame(f);
    scratch.posed.resize(count);
    pose.enter(m_fibres.points + m_fibres.spans->first(f), count, scratch.posed.data());
    for (Imath::V3f& point : scratch.posed) {
        point = point * m_fibres.world;
    }
    // Without normals the frames start from +z.
    Imath::V3f normal(0.0f, 0.0f, 1.0f);
    if (m_fibres.normals) {
        m_fibres.world.multDirMatrix(m_fibres.normals[f] * pose.rotation(), normal);
    }
    const std::size_t ends = m_fibres.repeatEnds;
    // E.g. 10 vertices with repeatEnds 2 keep vertices 2 to 7 (6 of them); 4 vertices with
    // repeatEnds 2 keep none.
    const std::size_t kept = count > 2 * ends ? count - 2 * ends : 0;
    scratch.frames.build(scratch.posed.data() + ends, kept, normal);
    scratch.fibre = fibre;
    return scratch.frames;
}

void BentPlacer::placePoints(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                             std::size_t count) const {
    const CurveFrames& frames = framesOf(copy);
    // The other two axes follow cyclically: axis 1 gives next 2 and last 0.
    const int next = (m_axis + 1) % 3;
    const int last = (m_axis + 2) % 3;
    for (std::size_t v = 0; v < count; ++v) {
        const float s = in[v][m_axis];
        const Imath::V3f tangent = frames.tangentAt(s);
        const Imath::V3f normal = frames.normalAt(s);
        out[v] = frames.pointAt(s) + in[v][next] * normal + in[v][last] * (tangent % normal);
    }
}

void BentPlacer::placeNormals(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                              std::size_t count) const {
    const CurveFrames& frames = framesOf(copy);
    const int next = (m_axis + 1) % 3;
    const int last = (m_axis + 2) % 3;
    // A normal turns with the frame at the root of the copy's fibre.
    const Imath::V3f tangent = frames.tangentAt(0.0f);
    const Imath::V3f normal = frames.normalAt(0.0f);
    const Imath::V3f side = tangent % normal;
    for (std::size_t v = 0; v < count; ++v) {
        out[v] = (in[v][m_axis] * tangent + in[v][next] * normal + in[v][last] * side).normalized();
    }
}

}  // namespace kobu::instance
