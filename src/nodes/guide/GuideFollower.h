#pragma once

#include <cstddef>
#include <vector>

#include <ImathVec.h>

#include "geo/ScratchVector.h"
#include "nodes/common/FibrePoseFrame.h"
#include "nodes/common/StrandWeight.h"
#include "nodes/guide/GuideProfiles.h"
#include "nodes/guide/GuideSpread.h"
#include "nodes/guide/VectorComponents.h"
#include "strands/hxKobuStrand.h"

class hxKobuStrandSystem;

namespace kobu::guide {

/// Makes one fibre follow the guides that influence it, in three passes over its segments in
/// the current pose: it bends each segment towards the weighted guide tangent (turned by the
/// fibre's spread), twists the fibre around its first guide, and attracts it to that guide's
/// curve with a root-to-tip profile taken from the guide's own attributes.
///
/// The first `repeatEnds` segments after the root are only taken into the pose and back; they
/// still count in the arc length. Every pass keeps the segment lengths of the bend, except the
/// attraction, which moves a vertex and everything beyond it by A² times its offset to the
/// guide (A the attraction there). Shared read-only by all threads; each thread brings its
/// own `Scratch`.
class GuideFollower {
public:
    /// Working storage of one thread, grown to the longest fibre and reused.
    struct Scratch {
        HX::ScratchVector<Imath::V3f> posed;
        HX::ScratchVector<Imath::V3f> segments;
        HX::ScratchVector<float> lengths;
        HX::ScratchVector<float> arcLengths;
        /// Per segment with a length, in order: the arc length at which it looks up its
        /// guides, the vertex ending it, its weight, length and vector, one guide's share of
        /// its tangent, the weighted sum of its guide tangents, and its bent direction.
        HX::ScratchVector<float> queries;
        HX::ScratchVector<std::size_t> queryVertices;
        HX::ScratchVector<float> queryWeights;
        HX::ScratchVector<float> queryLengths;
        VectorComponents querySegments;
        HX::ScratchVector<float> scales;
        VectorComponents tangentSums;
        VectorComponents directions;
        HX::ScratchVector<Imath::V3f> firstGuidePositions;
        HX::ScratchVector<unsigned char> hasFirstGuidePosition;
        /// Per vertex the twist turns, in order: the vertex, its arc length, its angle, and
        /// the first guide's position and tangent there.
        HX::ScratchVector<std::size_t> twistVertices;
        HX::ScratchVector<float> twistArcLengths;
        HX::ScratchVector<float> twistAngles;
        VectorComponents twistCentres;
        VectorComponents twistTangents;
    };

    /// One fibre and what steers it.
    struct Fibre {
        /// The fibre's points, root first, in the stored pose; rewritten in place (the root
        /// never changes).
        Imath::V3f* points = nullptr;
        std::size_t count = 0;
        FibrePoseFrame pose;
        /// Its influences in slot order; the first names the guide it twists around and is
        /// attracted to.
        const StrandWeight* influences = nullptr;
        std::size_t influenceCount = 0;
        /// The sum of the influence weights, above 0.
        float totalWeight = 0.0f;
        /// min(weight, 1) at each vertex, indexed like `points`.
        const float* weights = nullptr;
        GuideSpread spread;
    };

    /// Follows the guides of `guides` shaped by `profiles` (which must be complete); both
    /// must outlive the follower.
    GuideFollower(const hxKobuStrandSystem& guides, const GuideProfiles& profiles, int repeatEnds);

    /// Deforms the fibre and returns its new length.
    float follow(const Fibre& fibre, Scratch& scratch) const;

private:
    /// The fibre's working state during one `follow`.
    struct Work {
        Imath::V3f* posed;
        const Imath::V3f* segments;
        const float* lengths;
        /// Per vertex: the arc length up to it, summed in order from the root.
        const float* arcLengths;
        std::size_t count;
        /// Per vertex: the first guide's position at the vertex's arc length, where
        /// `hasFirstGuidePosition` says it was looked up; the twist and the attraction share it.
        Imath::V3f* firstGuidePositions;
        unsigned char* hasFirstGuidePosition;
    };

    /// Calls `visit(j, s, length)` for every deformed segment j with a length, s the arc
    /// length up to its end; a segment of length 0 gets its end put on its start instead.
    template <typename Visit>
    void forEachDeformedSegment(const Work& work, Visit&& visit) const;
    /// Sums the weighted guide tangents of every deformed segment, one guide at a time so
    /// that each guide is walked once from root to tip; each sum still adds its guides in
    /// slot order.
    void sumGuideTangents(const Fibre& fibre, const Work& work, Scratch& scratch) const;
    /// Turns every segment with a length towards its guide tangent, keeping its length.
    void bendTowardsGuides(const Fibre& fibre, const Work& work, Scratch& scratch) const;
    /// The bent directions of the segments k to k + 3 of the scratch's lists.
    void bendFour(const Fibre& fibre, std::size_t k, Scratch& scratch) const;
    /// The bent direction of one segment of weight g: its vector blended with its summed
    /// guide tangent (normalised and turned by the spread), normalised.
    Imath::V3f bentDirection(const Fibre& fibre, Imath::V3f tangent, const Imath::V3f& segment,
                             float g, float length) const;
    void twistAroundGuide(const StrandWeight& first, const Work& work, Scratch& scratch) const;
    /// Turns the vertex of entry k of the scratch's twist lists about its guide.
    void twistOne(std::size_t k, const Work& work, const Scratch& scratch) const;
    /// `twistOne` for entries k to k + 3 at once; returns false, changing nothing, when one of
    /// them needs Imath's handling of tiny or non-finite vectors.
    bool twistFour(std::size_t k, const Work& work, const Scratch& scratch) const;
    void attractToGuide(const Fibre& fibre, float fibreLength, const Work& work) const;

    /// The first guide's position at the arc length of vertex j, looked up once per fibre.
    const Imath::V3f& firstGuidePosition(const hxKobuStrand& guide, std::size_t j, float s,
                                         hxKobuStrand::Cursor& cursor, const Work& work) const;
    Imath::V3f guidePosition(const hxKobuStrand& guide, float s,
                             hxKobuStrand::Cursor& cursor) const;
    /// The first deformed vertex: the one after the repeated root segments.
    std::size_t firstDeformed() const;

    const hxKobuStrandSystem& m_guides;
    const GuideProfiles& m_profiles;
    std::size_t m_repeatEnds;
    /// Whether the guides are carried by a surface, so their posed shapes are the ones to
    /// follow.
    bool m_posed;
};

}  // namespace kobu::guide
