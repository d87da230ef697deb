#pragma once

#include <cstddef>
#include <vector>

#include <ImathMatrix.h>
#include <ImathVec.h>
#include <tbb/enumerable_thread_specific.h>

#include "geo/ScratchVector.h"
#include "nodes/common/CurveFrames.h"
#include "nodes/common/FibrePoses.h"
#include "nodes/common/FibreSpans.h"
#include "nodes/instance/CopyPlacer.h"
#include "nodes/instance/GeneratedInstance.h"

namespace kobu::instance {

/// The fibres copies are bent along: their vertices, spans, poses, normals and world
/// transform. Everything must outlive the placer.
struct BendingFibres {
    const Imath::V3f* points = nullptr;
    const FibreSpans* spans = nullptr;
    const FibrePoses* poses = nullptr;
    /// One per fibre, or null.
    const Imath::V3f* normals = nullptr;
    Imath::M44f world;
    /// Vertices left out at each end of every fibre.
    std::size_t repeatEnds = 0;
};

/// Bends each copy along the fibre it sits on, posed and in world space: a source point whose
/// coordinate along the alignment axis is s goes to the fibre's point at arc length s, and its
/// coordinates along the next two axes go along the fibre's transported normal and along
/// tangent × normal there. Beyond the ends the fibre runs on straight.
class BentPlacer : public CopyPlacer {
public:
    BentPlacer(const GeneratedInstance* copies, const BendingFibres& fibres, int axis);

    void placePoints(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                     std::size_t count) const override;
    void placeNormals(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                      std::size_t count) const override;

private:
    /// One thread's frames of the fibre it bent along last.
    struct Scratch {
        CurveFrames frames;
        HX::ScratchVector<Imath::V3f> posed;
        long fibre = -1;
    };

    /// The calling thread's frames along the fibre of copy `copy`.
    const CurveFrames& framesOf(std::size_t copy) const;

    const GeneratedInstance* m_copies;
    BendingFibres m_fibres;
    int m_axis;
    mutable tbb::enumerable_thread_specific<Scratch> m_scratch;
};

}  // namespace kobu::instance
