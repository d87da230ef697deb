#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include <ImathMatrix.h>
#include <ImathVec.h>

class hxKobuStrandSystem;

namespace HX {
struct Vec3x4;
}  // namespace HX

/// One curve of a strand system (a guide, in a guide set): its control points, its root on
/// the reference surface, its normals, and the pose that carries it with a bound surface.
///
/// Positions and tangents are taken by arc length along a uniform Catmull-Rom curve through
/// the points. Strands are made and bound by their `hxKobuStrandSystem`; everything else reads
/// them. Reads are thread-safe; `transportFrames` writes the strand's own frame array and must
/// not run concurrently with readers of that array.
class hxKobuStrand {
public:
    /// How far a walk along one strand has got: lookups at arc lengths that never decrease
    /// find their segment by stepping on from the last one instead of searching the strand.
    /// A fresh cursor, or one handed a smaller arc length, searches. Use it on one strand only.
    struct Cursor {
        std::size_t segment = 0;
    };

    hxKobuStrand();

    /// The control points of the curve (possibly none, for a curve that was too short).
    const std::vector<Imath::V3f>& points() const { return m_points; }
    /// The root on the reference surface ("Pref").
    const Imath::V3f& referenceRoot() const { return m_referenceRoot; }
    /// The normal on the reference surface ("Nref").
    const Imath::V3f& referenceNormal() const { return m_referenceNormal; }
    /// The strand's normal ("N"); the growth direction of a one-point strand.
    const Imath::V3f& normal() const { return m_normal; }
    /// The surface tangent at the root, set by binding.
    const Imath::V3f& surfaceTangent() const { return m_surfaceTangent; }
    /// The current surface normal at the root, set by binding.
    const Imath::V3f& surfaceNormal() const { return m_surfaceNormal; }
    /// Rotation from the reference pose to the current pose, for row vectors (v' = v·R).
    const Imath::M33f& poseRotation() const { return m_poseRotation; }
    /// The transpose of the pose rotation, which undoes it.
    const Imath::M33f& inversePoseRotation() const { return m_inversePoseRotation; }
    /// Translation from the reference pose to the current pose.
    const Imath::V3f& poseOffset() const { return m_poseOffset; }
    /// Translation from the reference root to the closest surface point.
    const Imath::V3f& surfaceOffset() const { return m_surfaceOffset; }
    bool selected() const { return m_selected; }

    /// Per point: 0 for the first, else the distance from the previous point.
    const std::vector<float>& segmentLengths() const { return m_segmentLengths; }
    /// The current length: the sum of the segment lengths.
    float length() const { return m_length; }
    /// The length in the reference pose ("staticLength"), or the current length.
    float referenceLength() const { return m_referenceLength; }
    /// One unit direction per point, filled by `transportFrames`.
    const std::vector<Imath::V3f>& transportFrame() const { return m_transportFrame; }

    /// The point at arc length `s`. Before the root: the first point; beyond the end: straight
    /// on along the end tangent. A one-point strand grows along its normal, a two-point strand
    /// along its only segment; a strand without points sits at its reference root.
    Imath::V3f positionAt(float s) const;
    /// The unit tangent at arc length `s` (clamped to the strand); the normal for a strand of
    /// fewer than two points.
    Imath::V3f tangentAt(float s) const;
    /// `positionAt` carried into the current pose: rotated about the first point, then offset.
    Imath::V3f posedPositionAt(float s) const;
    /// `tangentAt` rotated into the current pose.
    Imath::V3f posedTangentAt(float s) const;

    /// The lookups above for a walk along the strand: the same values, bit for bit, with the
    /// segment found from `cursor`, which they move on.
    Imath::V3f positionAt(float s, Cursor& cursor) const;
    Imath::V3f tangentAt(float s, Cursor& cursor) const;
    Imath::V3f posedPositionAt(float s, Cursor& cursor) const;
    Imath::V3f posedTangentAt(float s, Cursor& cursor) const;
    /// `positionAt` and `tangentAt` of one arc length together, the segment found once.
    std::pair<Imath::V3f, Imath::V3f> positionAndTangentAt(float s, Cursor& cursor) const;
    /// `posedPositionAt` and `posedTangentAt` likewise.
    std::pair<Imath::V3f, Imath::V3f> posedPositionAndTangentAt(float s, Cursor& cursor) const;

    /// Vectors stored one array per component: vector k is (x[k], y[k], z[k]).
    struct ComponentArrays {
        float* x;
        float* y;
        float* z;
    };

    /// Adds scales[k] · `tangentAt`(s[k]) to vector k of `sums`, for k = 0 .. count − 1, bit
    /// for bit as one lookup, one product and one sum each; arc lengths that never decrease
    /// walk the strand once. Four lookups are worked on at once, so `scales` and `sums` need
    /// room for `count` rounded up to a multiple of four (the entries beyond `count` are read
    /// and overwritten).
    void addTangentsAt(const float* s, const float* scales, std::size_t count,
                       const ComponentArrays& sums) const;
    /// `addTangentsAt` with `posedTangentAt`.
    void addPosedTangentsAt(const float* s, const float* scales, std::size_t count,
                            const ComponentArrays& sums) const;
    /// `positionAndTangentAt` (`posedPositionAndTangentAt` when `posed`) at s[k], written to
    /// entry k of `positions` and `tangents`, for k = 0 .. count − 1, bit for bit as one lookup
    /// at a time; arc lengths that never decrease walk the strand once. Groups of four lookups
    /// inside the curve are worked on at once, up to the first group that is not (a fibre's
    /// arc lengths rise, so those that leave the curve come last).
    void positionsAndTangentsAt(const float* s, std::size_t count, bool posed,
                                const ComponentArrays& positions,
                                const ComponentArrays& tangents) const;

    /// Fills the transport frame: at the first point, `reference` made perpendicular to the
    /// posed tangent (the chord from first to last point stands in when `reference` runs along
    /// that tangent); at every further point the previous direction turned by the shortest
    /// rotation between the two points' posed tangents. A one-point strand gets `reference`
    /// made perpendicular to its normal. Returns the strand's length.
    float transportFrames(const Imath::V3f& reference);

private:
    friend class hxKobuStrandSystem;

    void setPoints(std::vector<Imath::V3f> points);
    void setPoseRotation(const Imath::M33f& rotation);
    /// The point the pose rotation turns about: the first point, or the reference root.
    const Imath::V3f& poseOrigin() const;
    /// The point and the unit tangent of the curve on a segment, t from 0 to 1 along it.
    Imath::V3f pointIn(std::size_t segment, float t) const;
    Imath::V3f tangentIn(std::size_t segment, float t) const;
    /// `point` as four floats, the fourth 0.
    static std::array<float, 4> padded(const Imath::V3f& point) {
        return {point.x, point.y, point.z, 0.0f};
    }
    /// Where `tangentAt(s)` looks on a strand of two or more points: the segment, and the
    /// fraction along it of s clamped to the strand; `segmentOf(s)` finds the segment.
    template <typename SegmentOf>
    std::pair<std::size_t, float> tangentSpot(float s, SegmentOf&& segmentOf) const;
    /// `addTangentsAt` (unless `posed`) or `addPosedTangentsAt`.
    void walkTangents(const float* s, const float* scales, std::size_t count, bool posed,
                      const ComponentArrays& sums) const;
    /// Adds the scaled tangents (posed or not) at four spots found by `tangentSpot` to
    /// entries 0 to 3 of `sums`.
    void addFourTangents(const std::size_t* segments, const float* fractions, const float* scales,
                         bool posed, const ComponentArrays& sums) const;
    /// The unit tangents (not posed) at four spots found by `tangentSpot`, with the first
    /// control point of each spot's segment in `first`. Returns false when a tangent is too
    /// short or not finite for the four-at-once arithmetic to match Imath's normalisation.
    bool fourUnitTangents(const std::size_t* segments, const float* fractions,
                          const std::array<float, 4>* (&first)[4], HX::Vec3x4& tangents) const;
    /// The positions and tangents (posed or not) at four spots inside the curve into entries
    /// 0 to 3 of `positions` and `tangents`. Returns false, writing nothing, when a tangent
    /// is too short or not finite for the four-at-once arithmetic to match Imath's.
    bool fourPositionsAndTangents(const std::size_t* segments, const float* fractions, bool posed,
                                  const ComponentArrays& positions,
                                  const ComponentArrays& tangents) const;
    /// The 1-based segment whose running length first reaches `s` (for 0 < s ≤ length).
    std::size_t segmentReaching(float s) const;
    /// `segmentReaching`, stepping on from the cursor's segment when that finds the same.
    std::size_t segmentReaching(float s, Cursor& cursor) const;
    /// The lookups, with `segmentOf(s)` giving the segment that reaches s.
    template <typename SegmentOf>
    Imath::V3f positionWith(float s, SegmentOf&& segmentOf) const;
    template <typename SegmentOf>
    Imath::V3f tangentWith(float s, SegmentOf&& segmentOf) const;
    /// A position carried into the current pose.
    Imath::V3f toPose(const Imath::V3f& position) const;
    /// How far along segment `segment` the arc length `s` lies, from 0 to 1.
    float segmentFraction(std::size_t segment, float s) const;

    std::vector<Imath::V3f> m_points;
    /// The points padded to four floats, the first and last repeated once more: the control
    /// points of the curve's segments.
    std::vector<std::array<float, 4>> m_controlPoints;
    Imath::V3f m_referenceRoot;
    Imath::V3f m_referenceNormal;
    Imath::V3f m_normal;
    Imath::V3f m_surfaceTangent;
    Imath::V3f m_surfaceNormal;
    Imath::M33f m_poseRotation;
    Imath::M33f m_inversePoseRotation;
    Imath::V3f m_poseOffset;
    Imath::V3f m_surfaceOffset;
    bool m_selected = false;
    std::vector<float> m_segmentLengths;
    /// Running sums of the segment lengths, summed in order, so that m_arcLengths.back() is
    /// exactly the length.
    std::vector<float> m_arcLengths;
    float m_length = 0.0f;
    /// The index of the last point, kept for the walks that step along the segments.
    std::size_t m_lastSegment = 0;
    float m_referenceLength = 0.0f;
    std::vector<Imath::V3f> m_transportFrame;
};
