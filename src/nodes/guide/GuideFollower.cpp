/*
 * Deforms one fibre so that it follows its guide strands: `follow` takes the points into the pose
 * frame, records the segment vectors, lengths and arc lengths once, then runs the passes in order
 * and writes the points back. The passes are tangent summing, bending, twisting and attraction.
 * All of them read these unchanged original lengths and arc lengths while rewriting `posed` in
 * place, working from the root towards the tip. `sumGuideTangents` fills the query lists that
 * `bendTowardsGuides` consumes, so the two must run in that order. The twist fills the per-vertex
 * guide-position cache that the attraction then reads. Groups of four use SSE2 lanes when every
 * vector is in a plain range, and otherwise fall back to the scalar Imath arithmetic.
 */
#include "nodes/guide/GuideFollower.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nodes/common/BiasCurve.h"
#include "nodes/common/FibreLengths.h"
#include "nodes/common/QuatRotate.h"
#include "strands/hxKobuStrandSystem.h"

namespace kobu::guide {

namespace {

/// Attraction never reaches the tip value: its fraction along the fibre stops here.
constexpr float kMaxAttractionFraction = 0.98f;
constexpr float kPi = 3.14159265358979323846f;

}  // namespace

GuideFollower::GuideFollower(const hxKobuStrandSystem& guides, const GuideProfiles& profiles,
                             int repeatEnds)
    : m_guides(guides),
      m_profiles(profiles),
      m_repeatEnds(static_cast<std::size_t>(std::max(repeatEnds, 0))),
      m_posed(guides.stickToSurface()) {}

// The root plus the repeated segments stay fixed. For example, repeatEnds 2 gives 3, so vertices 0
// to 2 and segments 1 and 2 keep their entered positions.
std::size_t GuideFollower::firstDeformed() const {
    return m_repeatEnds + 1;
}

template <typename Visit>
void GuideFollower::forEachDeformedSegment(const Work& work, Visit&& visit) const {
    for (std::size_t j = firstDeformed(); j < work.count; ++j) {
        const float length = work.lengths[j];
        // A segment of length 0 has no direction to steer: its end stays on its start.
        if (length == 0.0f) {
            work.posed[j] = work.posed[j - 1];
            continue;
        }
        // `s` is the original arc length up to vertex j, not one recomputed after earlier passes
        // moved the points.
        visit(j, work.arcLengths[j], length);
    }
}

Imath::V3f GuideFollower::guidePosition(const hxKobuStrand& guide, float s,
                                        hxKobuStrand::Cursor& cursor) const {
    // `m_posed` is fixed at construction from `stickToSurface`, so every lookup of one follower
    // uses the same shape.
    return m_posed ? guide.posedPositionAt(s, cursor) : guide.positionAt(s, cursor);
}

const Imath::V3f& GuideFollower::firstGuidePosition(const hxKobuStrand& guide, std::size_t j,
                                                    float s, hxKobuStrand::Cursor& cursor,
                                                    const Work& work) const {
    // The cache is filled lazily and its flags are cleared at the start of each `follow`, so an
    // entry never leaks between fibres.
    if (!work.hasFirstGuidePosition[j]) {
        work.firstGuidePositions[j] = guidePosition(guide, s, cursor);
        work.hasFirstGuidePosition[j] = 1;
    }
    return work.firstGuidePositions[j];
}

float GuideFollower::follow(const Fibre& fibre, Scratch& scratch) const {
    const std::size_t n = fibre.count;
    // With fewer than two points there is no segment, so the points are left untouched and the
    // length is 0.
    if (n < 2) {
        return 0.0f;
    }
    scratch.posed.resize(n);
    scratch.segments.resize(n);
    scratch.lengths.resize(n);
    scratch.arcLengths.resize(n);
    scratch.firstGuidePositions.resize(n);
    scratch.hasFirstGuidePosition.assign(n, 0);
    // Every pass works on this copy in the pose frame. `leave` is what writes the result back to
    // `fibre.points`.
    fibre.pose.enter(fibre.points, n, scratch.posed.data());

    // The original segments steer every pass, so each pass blends directions, not drift.
    float fibreLength = 0.0f;
    scratch.segments[0] = Imath::V3f(0.0f);
    scratch.lengths[0] = 0.0f;
    scratch.arcLengths[0] = 0.0f;
    for (std::size_t j = 1; j < n; ++j) {
        scratch.segments[j] = scratch.posed[j] - scratch.posed[j - 1];
        scratch.lengths[j] = scratch.segments[j].length();
        fibreLength += scratch.lengths[j];
        scratch.arcLengths[j] = fibreLength;
    }
    // Views into the scratch buffers. They stay valid only while nothing resizes those buffers
    // during this call.
    const Work work{scratch.posed.data(),
                    scratch.segments.data(),
                    scratch.lengths.data(),
                    scratch.arcLengths.data(),
                    n,
                    scratch.firstGuidePositions.data(),
                    scratch.hasFirstGuidePosition.data()};

    sumGuideTangents(fibre, work, scratch);
    bendTowardsGuides(fibre, work, scratch);
    // The twist and the attraction need a first guide. Without influences only the bend runs.
    if (fibre.influenceCount > 0) {
        twistAroundGuide(fibre.influences[0], work, scratch);
        attractToGuide(fibre, fibreLength, work);
    }
    fibre.pose.leave(scratch.posed.data(), n, fibre.points);

    // The returned length is measured on the rewritten points, after they have been taken back out
    // of the pose frame.
    return polylineLength(fibre.points, n);
}

void GuideFollower::sumGuideTangents(const Fibre& fibre, const Work& work, Scratch& scratch) const {
    // Each segment follows the guides at its middle.
    scratch.queries.clear();
    scratch.queryVertices.clear();
    for (std::size_t j = firstDeformed(); j < work.count; ++j) {
        const float length = work.lengths[j];
        if (length != 0.0f) {
            // Each query is taken at the middle of its segment. For example, arc length 3 with
            // length 1 queries at 2.5.
            scratch.queries.push_back(work.arcLengths[j] - length / 2.0f);
            scratch.queryVertices.push_back(j);
        }
    }
    const std::size_t count = scratch.queries.size();
    // The tangents are looked up, and the segments bent, four at a time; the last four repeat
    // the last segment.
    const std::size_t room = (count + 3) / 4 * 4;
    scratch.queryWeights.resize(room);
    scratch.queryLengths.resize(room);
    scratch.querySegments.resize(room);
    for (std::size_t k = 0; k < room; ++k) {
        const std::size_t j = scratch.queryVertices[std::min(k, count - 1)];
        scratch.queryWeights[k] = fibre.weights[j];
        scratch.queryLengths[k] = work.lengths[j];
        scratch.querySegments.set(k, work.segments[j]);
    }
    scratch.scales.resize(room);
    scratch.tangentSums.assign(room, 0.0f);
    const hxKobuStrand::ComponentArrays sums = scratch.tangentSums.arrays();
    for (std::size_t l = 0; l < fibre.influenceCount; ++l) {
        const StrandWeight& influence = fibre.influences[l];
        for (std::size_t k = 0; k < room; ++k) {
            // A guide's contribution is its influence weight times the vertex weight of the
            // segment's end.
            scratch.scales[k] = influence.weight * scratch.queryWeights[k];
        }
        const hxKobuStrand& guide = m_guides.strand(influence.strand);
        if (m_posed) {
            // Only the `count` real queries are looked up. The padded entries exist only so that
            // `bendFour` can read whole groups.
            guide.addPosedTangentsAt(scratch.queries.data(), scratch.scales.data(), count, sums);
        } else {
            guide.addTangentsAt(scratch.queries.data(), scratch.scales.data(), count, sums);
        }
    }
}

void GuideFollower::bendTowardsGuides(const Fibre& fibre, const Work& work,
                                      Scratch& scratch) const {
    const std::size_t room = scratch.queryLengths.size();
    scratch.directions.resize(room);
    // Directions are produced in query order, which is the order the loop below visits the
    // segments with a length. Both skip exactly the segments whose original length is 0.
    for (std::size_t k = 0; k < room; k += 4) {
        bendFour(fibre, k, scratch);
    }
    // Each segment keeps its length and takes its bent direction.
    std::size_t k = 0;
    forEachDeformedSegment(work, [&](std::size_t j, float, float length) {
        // `posed[j - 1]` has already been rebuilt in this loop, so the chain is re-laid from the
        // fixed root with the original lengths.
        work.posed[j] = work.posed[j - 1] + length * scratch.directions.get(k++);
    });
}

Imath::V3f GuideFollower::bentDirection(const Fibre& fibre, Imath::V3f tangent,
                                        const Imath::V3f& segment, float g, float length) const {
    const float total = fibre.totalWeight;
    tangent.normalize();
    if (fibre.spread.turns()) {
        tangent = quatRotate(fibre.spread.rotation(), tangent);
    }
    // With g·total = 1 only the tangent remains. For example, with g 0.5, total 1, segment
    // (2,0,0), length 2 and tangent (0,1,0), the blend is (1,1,0), which normalises to
    // (0.707,0.707,0).
    Imath::V3f bent = (1.0f - g * total) * segment + (g * total * length) * tangent;
    return bent.normalize();
}

void GuideFollower::bendFour(const Fibre& fibre, std::size_t k, Scratch& scratch) const {
#if defined(__SSE2__)
    // Imath's normalisation of a tiny vector scales it first, and a vector that is not finite
    // is best left to the scalar arithmetic too: four at once only when none is either.
    constexpr float kLeast = 2.0f * std::numeric_limits<float>::min();
    constexpr float kMost = std::numeric_limits<float>::max();
    HX::Vec3x4 tangent = scratch.tangentSums.lanes(k);
    const HX::Float4 tangentLength2 = tangent.length2();
    // The test covers all four lanes at once. If any one is out of range, the whole group goes
    // through the scalar loop below.
    if (tangentLength2.allWithin(kLeast, kMost)) {
        tangent = tangent / sqrt(tangentLength2);
        if (fibre.spread.turns()) {
            tangent = quatRotate(fibre.spread.rotation(), tangent);
        }
        const HX::Float4 share =
            HX::Float4::load(&scratch.queryWeights[k]) * HX::Float4(fibre.totalWeight);
        const HX::Float4 length = HX::Float4::load(&scratch.queryLengths[k]);
        const HX::Vec3x4 bent = (HX::Float4(1.0f) - share) * scratch.querySegments.lanes(k) +
                                (share * length) * tangent;
        const HX::Float4 bentLength2 = bent.length2();
        if (bentLength2.allWithin(kLeast, kMost)) {
            scratch.directions.setLanes(k, bent / sqrt(bentLength2));
            return;
        }
    }
#endif
    // This is the scalar path for the whole group of four. It runs without SSE2 or when either
    // range test fails.
    for (std::size_t i = k; i < k + 4; ++i) {
        scratch.directions.set(
            i, bentDirection(fibre, scratch.tangentSums.get(i), scratch.querySegments.get(i),
                             scratch.queryWeights[i], scratch.queryLengths[i]));
    }
}

void GuideFollower::twistAroundGuide(const StrandWeight& first, const Work& work,
                                     Scratch& scratch) const {
    const hxKobuStrand& guide = m_guides.strand(first.strand);
    const float twist = m_profiles.twist(first.strand);
    scratch.twistVertices.clear();
    scratch.twistArcLengths.clear();
    scratch.twistAngles.clear();
    forEachDeformedSegment(work, [&](std::size_t j, float s, float) {
        // A guide of length 0 gives s / 0 = infinity, which the clamp turns into the full turn.
        const float amount = twist * std::min(s / guide.length(), 1.0f) * first.weight;
        // Only a positive amount turns a vertex. Zero, negative or NaN amounts leave it and add no
        // entry to the lists.
        if (amount > 0.0f) {
            scratch.twistVertices.push_back(j);
            scratch.twistArcLengths.push_back(s);
            scratch.twistAngles.push_back(kPi * amount);
        }
    });
    const std::size_t count = scratch.twistVertices.size();
    scratch.twistCentres.resize(count);
    scratch.twistTangents.resize(count);
    // All twisted vertices look up the first guide in one batch, in increasing arc-length order.
    guide.positionsAndTangentsAt(scratch.twistArcLengths.data(), count, m_posed,
                                 scratch.twistCentres.arrays(), scratch.twistTangents.arrays());
    std::size_t k = 0;
#if defined(__SSE2__)
    // Groups of four go to SSE2 until one fails. The scalar loop then resumes from that same
    // group, which is safe because a failing `twistFour` writes nothing.
    while (k + 4 <= count && twistFour(k, work, scratch)) {
        k += 4;
    }
#endif
    for (; k < count; ++k) {
        twistOne(k, work, scratch);
    }
}

void GuideFollower::twistOne(std::size_t k, const Work& work, const Scratch& scratch) const {
    const std::size_t j = scratch.twistVertices[k];
    const Imath::V3f centre = scratch.twistCentres.get(k);
    const Imath::V3f tangent = scratch.twistTangents.get(k);
    // The twist is the first to look the guide up at this vertex; the attraction reuses the
    // position.
    work.firstGuidePositions[j] = centre;
    work.hasFirstGuidePosition[j] = 1;
    const Imath::V3f offset = work.posed[j] - centre;
    const float radius = offset.length();
    // At radius 0 the vertex lies on the guide. The unnormalised zero offset is kept, so the
    // rotation below yields the centre itself.
    const Imath::V3f radial = radius > 0.0f ? offset / radius : offset;
    const Imath::V3f binormal = (tangent % radial).normalized();
    const float angle = scratch.twistAngles[k];
    // The vertex is turned by the angle in the plane spanned by the radial and binormal
    // directions, so its distance from the guide point stays `radius`. Only this vertex moves;
    // later vertices are turned on their own.
    work.posed[j] =
        centre + radius * (std::cos(angle) * radial + std::sin(angle) * binormal).normalized();
}

#if defined(__SSE2__)
bool GuideFollower::twistFour(std::size_t k, const Work& work, const Scratch& scratch) const {
    // Imath's length and normalisation treat a tiny vector their own way, and a vector that is
    // not finite is best left to them too: four at once only when none is either.
    constexpr float kLeast = 2.0f * std::numeric_limits<float>::min();
    constexpr float kMost = std::numeric_limits<float>::max();
    const std::size_t* vertices = &scratch.twistVertices[k];
    // The twisted vertices need not be contiguous, so their positions are gathered into component
    // arrays for the lanes.
    float posed[3][4];
    for (std::size_t i = 0; i < 4; ++i) {
        const Imath::V3f& point = work.posed[vertices[i]];
        posed[0][i] = point.x;
        posed[1][i] = point.y;
        posed[2][i] = point.z;
    }
    const HX::Vec3x4 centre = scratch.twistCentres.lanes(k);
    const HX::Vec3x4 offset = HX::Vec3x4::load(posed[0], posed[1], posed[2]) - centre;
    const HX::Float4 offsetLength2 = offset.length2();
    // A vertex on or extremely near the guide goes to `twistOne`.
    if (!offsetLength2.allWithin(kLeast, kMost)) {
        return false;
    }
    const HX::Float4 radius = sqrt(offsetLength2);
    const HX::Vec3x4 radial = offset / radius;
    const HX::Vec3x4 across = scratch.twistTangents.lanes(k) % radial;
    const HX::Float4 acrossLength2 = across.length2();
    // This catches a guide tangent parallel to the offset, where the binormal is undefined.
    if (!acrossLength2.allWithin(kLeast, kMost)) {
        return false;
    }
    const HX::Vec3x4 binormal = across / sqrt(acrossLength2);
    float cosines[4];
    float sines[4];
    for (std::size_t i = 0; i < 4; ++i) {
        cosines[i] = std::cos(scratch.twistAngles[k + i]);
        sines[i] = std::sin(scratch.twistAngles[k + i]);
    }
    const HX::Vec3x4 turned =
        HX::Float4::load(cosines) * radial + HX::Float4::load(sines) * binormal;
    const HX::Float4 turnedLength2 = turned.length2();
    if (!turnedLength2.allWithin(kLeast, kMost)) {
        return false;
    }
    const HX::Vec3x4 twisted = centre + radius * (turned / sqrt(turnedLength2));
    float result[3][4];
    twisted.store(result[0], result[1], result[2]);
    // Results and cache entries are written only after every check has passed. This is what lets a
    // `false` return leave the work unchanged.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t j = vertices[i];
        work.firstGuidePositions[j] = scratch.twistCentres.get(k + i);
        work.hasFirstGuidePosition[j] = 1;
        work.posed[j] = Imath::V3f(result[0][i], result[1][i], result[2][i]);
    }
    return true;
}
#endif

void GuideFollower::attractToGuide(const Fibre& fibre, float fibreLength, const Work& work) const {
    const StrandWeight& first = fibre.influences[0];
    const hxKobuStrand& guide = m_guides.strand(first.strand);
    const float base = m_profiles.baseAttraction(first.strand);
    const float tip = m_profiles.tipAttraction(first.strand);
    const float bias = m_profiles.attractionBias(first.strand);
    const float randomShare = m_profiles.randomAttraction(first.strand);
    const float draw = fibre.spread.draw();
    hxKobuStrand::Cursor cursor;
    forEachDeformedSegment(work, [&](std::size_t j, float s, float length) {
        // `visit` is only called for a segment with a length, so `fibreLength` is above 0 here.
        // The cap keeps `u` at most 0.98.
        float u = std::min(s / fibreLength, kMaxAttractionFraction);
        if (bias != 0.0f) {
            // This maps a bias in [-1, 1] to [0, 1]. A bias of 0 skips the curve entirely.
            u = biasCurve(u, (bias + 1.0f) / 2.0f);
        }
        float attraction = (1.0f - u) * base + u * tip;
        // The attraction is reduced by a random fraction. For example, attraction 1, randomShare
        // 0.5 and draw 0.4 give 0.8.
        attraction = attraction - attraction * randomShare * draw;
        attraction = attraction * fibre.weights[j];
        // Written as a negation so that NaN is skipped as well as values of 0 or below.
        if (!(attraction > 0.0f)) {
            return;
        }
        const Imath::V3f& previous = work.posed[j - 1];
        // This reuses the position the twist already looked up at this vertex, when there is one.
        Imath::V3f target = firstGuidePosition(guide, j, s, cursor, work);
        // The target never lies farther from the previous vertex than the segment is long.
        if ((target - previous).length() > length) {
            // For example, a target 3 away from the previous vertex, with a segment length of 2,
            // is pulled to 2 away along the same direction.
            target = previous + length * (target - previous).normalized();
        }
        const Imath::V3f current = work.posed[j];
        // The shift is A², not A, times the offset: A·(A·p + (1 − A)·w − w).
        const Imath::V3f shift =
            attraction * (attraction * target + (1.0f - attraction) * current - current);
        // Vertex j and everything beyond it move by the same shift. Later iterations therefore
        // start from already shifted positions. For example, with A 0.5 and an offset of (2,0,0),
        // every later vertex moves by (0.5,0,0).
        for (std::size_t k = j; k < work.count; ++k) {
            work.posed[k] += shift;
        }
    });
}

}  // namespace kobu::guide
