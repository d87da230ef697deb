/*
 * Runs the relaxation passes over the Scatter node's kept points. run points the object at the
 * caller's kept list and candidate array. Each iteration copies the positions into a flat
 * snapshot, builds a KD-tree over it on the calling thread, computes every push from that snapshot
 * in parallel, and then snaps each pushed point back onto the surface. Pushes read only the
 * snapshot and each pass writes only slot j, so the pass order is what matters, not the worker
 * order. m_kept and m_candidates are valid only inside run.
 */
#include "nodes/scatter/Relax.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "geo/ElementRandom.h"
#include "geo/GeoTriMeshFn.h"
#include "nodes/scatter/AreaTable.h"
#include "nodes/scatter/Surface.h"

namespace kobu::scatter {

namespace {

/// Below this tangential separation two points have no usable direction between them.
constexpr float kTinySeparation = 1.0f / 8388608.0f;  // 2^-23
/// The share of the overlap a point moves by per iteration.
constexpr float kPushStrength = 0.7f;
/// One kept point per task at least; the partitioner merges them into sensible chunks.
constexpr std::size_t kGrain = 1;

}  // namespace

Relax::Relax(const Surface& surface, const AreaTable& eligibility, bool obeyFaceSet, float radius,
             std::int32_t seed)
    : m_surface(surface),
      m_eligibility(eligibility),
      m_obeyFaceSet(obeyFaceSet),
      m_radius(radius),
      m_seed(seed) {}

template <typename Body>
void Relax::forEachKept(const Body& body) {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, m_kept->size(), kGrain),
        [&body](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t j = range.begin(); j != range.end(); ++j) {
                body(j);
            }
        },
        m_partitioner);
}

// m_positions and m_displacements are indexed by list position j, not by candidate index.
void Relax::run(int iterations, const std::vector<std::int32_t>& kept, Candidate* candidates) {
    if (iterations <= 0 || kept.empty()) {
        return;
    }
    m_kept = &kept;
    m_candidates = candidates;
    m_positions.resize(kept.size());
    m_displacements.resize(kept.size());
    // The closest-point search builds its tree lazily; do it before the workers need it.
    m_surface.surface().searchTree();

    HX::KDTree<float> tree;
    for (int iteration = 0; iteration < iterations; ++iteration) {
        // The tree is rebuilt every iteration because the previous iteration moved the points.
        copyPositions();
        tree.build(m_positions);
        computeDisplacements(tree);
        moveAlongSurface();
    }
    // Normals and texture coordinates are refreshed only here. During the iterations, displacement
    // keeps using each point's normal from before relaxation.
    refreshSurfaceValues();

    // Assigning empty vectors releases their memory, which clear would keep.
    m_positions = std::vector<Imath::V3f>();
    m_displacements = std::vector<Imath::V3f>();
    m_neighbours.clear();
    m_kept = nullptr;
    m_candidates = nullptr;
}

void Relax::copyPositions() {
    forEachKept([this](std::size_t j) { m_positions[j] = candidate(j).position; });
}

void Relax::computeDisplacements(const HX::KDTree<float>& tree) {
    forEachKept([this, &tree](std::size_t j) {
        // Each worker thread reuses its own neighbour buffer, which is emptied for every point.
        Neighbours& neighbours = m_neighbours.local();
        neighbours.clear();
        tree.withinRadius(m_positions[j], m_radius, neighbours);
        m_displacements[j] = displacement(j, neighbours);
    });
}

Imath::V3f Relax::displacement(std::size_t j, const Neighbours& neighbours) const {
    const Imath::V3f& position = m_positions[j];
    const Imath::V3f& normal = candidate(j).normal;
    Imath::V3f push(0.0f);
    for (std::size_t k = 0; k < neighbours.size(); ++k) {
        const std::size_t other = neighbours[k].index;
        // Skips the point itself and any neighbour whose normal has a negative dot product with
        // this one, i.e. one that faces more than 90° away.
        if (other == j || (normal ^ candidate(other).normal) < 0.0f) {
            continue;
        }
        const Imath::V3f& otherPosition = m_positions[other];
        // The separation projected onto this point's tangent plane.
        Imath::V3f separation =
            (position - otherPosition) + normal * ((otherPosition - position) ^ normal);
        const float distance = separation.length();
        // Example: radius 1 and tangential distance 0.4 give overlap 0.6. The push is 0.7·0.36 =
        // 0.252 times the separation vector, which here means 0.1008 units. The push grows with
        // the separation vector, not with a unit direction.
        const float overlap = (m_radius - distance) / m_radius;
        if (overlap <= 0.0f) {
            continue;
        }
        if (distance < kTinySeparation) {
            // Nearly coincident points still separate, each the same way on every run; points
            // at exactly the same place get a zero push.
            separation = distance * randomDirection(static_cast<std::int32_t>(k));
        }
        push += kPushStrength * overlap * overlap * separation;
    }
    return push;
}

// The same key and seed always give the same direction. Rejecting samples outside the unit ball
// keeps the accepted points uniform inside it.
Imath::V3f Relax::randomDirection(std::int32_t key) const {
    Imath::Rand32 random = HX::elementRandom(key, m_seed);
    for (;;) {
        const float x = 2.0f * random.nextf() - 1.0f;
        const float y = 2.0f * random.nextf() - 1.0f;
        const float z = 2.0f * random.nextf() - 1.0f;
        if (x * x + y * y + z * z <= 1.0f) {
            return Imath::V3f(x, y, z);
        }
    }
}

void Relax::moveAlongSurface() {
    forEachKept([this](std::size_t j) {
        Imath::V3f closest;
        Imath::V3f normal;
        Imath::V3f weights;
        int triangle = -1;
        const Imath::V3f target = m_positions[j] + m_displacements[j];
        // A point with no closest point on the surface keeps its place.
        if (!m_surface.surface().closestPoint(target, closest, normal, weights, triangle)) {
            return;
        }
        // Only the triangle, position and weights change here; the normal, u and v wait for
        // refreshSurfaceValues.
        if (m_obeyFaceSet && !m_eligibility.isEligible(static_cast<std::size_t>(triangle))) {
            return;
        }
        Candidate& moved = candidate(j);
        moved.triangle = triangle;
        moved.position = closest;
        moved.weights = weights;
    });
}

void Relax::refreshSurfaceValues() {
    forEachKept([this](std::size_t j) {
        Candidate& point = candidate(j);
        const auto triangle = static_cast<std::size_t>(point.triangle);
        // The normal and u, v are derived from the final triangle and weights, so they match the
        // snapped position.
        point.normal = m_surface.normal(triangle, point.weights);
        m_surface.textureCoordinates(triangle, point.weights, point.u, point.v);
    });
}

}  // namespace kobu::scatter
