#pragma once

#include <cstdint>
#include <vector>

#include <ImathVec.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/partitioner.h>

#include "geo/KDTree.h"
#include "nodes/scatter/Candidate.h"

namespace kobu::scatter {

class AreaTable;
class Surface;

/// Pushes the Scatter node's kept points apart along the surface, so that they spread more
/// evenly than independent samples do.
///
/// Each iteration moves every point away from the neighbours closer than the relax radius,
/// along its own tangent plane, by 0.7·f² of the separation (f falling linearly from 1 at
/// contact to 0 at the radius), then snaps it back onto the surface. Points that face away
/// from each other ignore each other. The normals and texture coordinates are re-derived
/// from the final triangles after the last iteration.
///
/// The passes are parallel loops over the kept list; each writes only its own entries, and the
/// neighbour tree is built between passes on the calling thread, so the result does not depend
/// on the thread count. The surface and table are borrowed and must outlive the object.
class Relax {
public:
    /// `obeyFaceSet`: a point whose snapped position falls on a triangle `eligibility` does
    /// not hold stays where it was. `seed` seeds the streams that separate coincident points.
    Relax(const Surface& surface, const AreaTable& eligibility, bool obeyFaceSet, float radius,
          std::int32_t seed);

    /// Relaxes the candidates `candidates[kept[j]]` for `iterations` iterations; nothing
    /// happens for 0 iterations or an empty list.
    void run(int iterations, const std::vector<std::int32_t>& kept, Candidate* candidates);

private:
    using Neighbours = std::vector<HX::KDTree<float>::RadiusResult>;

    void copyPositions();
    void computeDisplacements(const HX::KDTree<float>& tree);
    void moveAlongSurface();
    void refreshSurfaceValues();
    /// The push of point `j` (list position) by its neighbours found around it.
    Imath::V3f displacement(std::size_t j, const Neighbours& neighbours) const;
    /// A random direction inside the unit ball from the stream of `key`, by rejection.
    Imath::V3f randomDirection(std::int32_t key) const;
    Candidate& candidate(std::size_t j) const { return m_candidates[(*m_kept)[j]]; }

    template <typename Body>
    void forEachKept(const Body& body);

    const Surface& m_surface;
    const AreaTable& m_eligibility;
    const bool m_obeyFaceSet;
    const float m_radius;
    const std::int32_t m_seed;

    const std::vector<std::int32_t>* m_kept = nullptr;
    Candidate* m_candidates = nullptr;
    std::vector<Imath::V3f> m_positions;
    std::vector<Imath::V3f> m_displacements;
    tbb::enumerable_thread_specific<Neighbours> m_neighbours;
    tbb::affinity_partitioner m_partitioner;
};

}  // namespace kobu::scatter
