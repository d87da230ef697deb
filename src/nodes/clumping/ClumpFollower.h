#pragma once

#include <cstddef>
#include <vector>

#include <ImathVec.h>

#include "geo/ScratchVector.h"
#include "nodes/common/FibrePoseFrame.h"

class hxKobuStrandSystem;

namespace kobu::clumping {

/// Gathers one fibre into its clump: vertex by vertex from the root, each segment turns
/// towards the point of the clump curve at the same arc length, by a strength that blends a
/// base and a tip attraction along the fibre (through a bias curve), scaled by the vertex
/// weight and a random distance factor, optionally twisted about the clump curve.
///
/// Shared read-only by all threads; each thread brings its own `Scratch`.
class ClumpFollower {
public:
    /// Working storage of one thread, grown to the longest fibre and reused.
    struct Scratch {
        HX::ScratchVector<Imath::V3f> posed;
        /// The segments of a fibre being conformed, or the points of one being gathered.
        HX::ScratchVector<Imath::V3f> working;
    };

    /// The per-fibre settings of the clumping.
    struct Shape {
        float twist = 0.0f;
        float baseAttraction = 1.0f;
        float tipAttraction = 1.0f;
        float bias = 0.0f;
        float flyAway = 0.0f;
        float minDistance = 0.0f;
        float maxDistance = 0.1f;
    };

    /// One fibre and what steers it.
    struct Fibre {
        /// The fibre's points, root first; rewritten in place (the root never changes).
        Imath::V3f* points = nullptr;
        std::size_t count = 0;
        /// Each vertex's position along the fibre at generation, 0 at the root, 1 at the tip.
        const float* strandu = nullptr;
        /// The attraction weight at each vertex, w = g − weightRandom·g·draw.
        const float* weights = nullptr;
        /// The clump curve the fibre gathers around.
        std::size_t clump = 0;
        /// The fibre's one random draw, in [0, 1).
        float draw = 0.0f;
        Shape shape;
        /// The fibre's current pose, for clumping in world space; null clumps in the stored
        /// pose.
        const FibrePoseFrame* pose = nullptr;
    };

    /// Gathers around the curves of `clumps`, which must outlive the follower. With
    /// `maintainLength` every new segment keeps the length of the one it replaces.
    ClumpFollower(const hxKobuStrandSystem& clumps, bool maintainLength);

    /// Shortens the fibre to the length of clump curve `clump` when it is longer, keeping
    /// every segment's direction and share of the length. Fibres that are not longer, and
    /// clump curves of length 0, are left alone.
    void conformLength(Imath::V3f* points, std::size_t count, std::size_t clump,
                       Scratch& scratch) const;

    /// Gathers the fibre into its clump and returns its new length.
    float gather(const Fibre& fibre, Scratch& scratch) const;

private:
    const hxKobuStrandSystem& m_clumps;
    bool m_maintainLength;
};

}  // namespace kobu::clumping
