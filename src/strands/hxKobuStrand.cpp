#include "strands/hxKobuStrand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include <ImathQuat.h>

#include "geo/CatmullRom.h"
#include "geo/Float4.h"
#include "geo/Vec3x4.h"

namespace {
/// The float epsilon 2^-23, the tolerance of the "reference runs along the tangent" test.
constexpr float kFloatEpsilon = 1.1920929e-7f;

/// w0·p[0] + w1·p[1] + w2·p[2] + w3·p[3] over four consecutive control points, summed in the
/// order Imath's vector arithmetic sums it, component by component; the fourth component of
/// the padded points lets the compiler add all of them at once.
inline Imath::V3f weightedSum(const std::array<float, 4>* p, const HX::CatmullRomWeights& w) {
    float sum[4];
    for (int c = 0; c < 4; ++c) {
        sum[c] = w.w0 * p[0][c] + w.w1 * p[1][c] + w.w2 * p[2][c] + w.w3 * p[3][c];
    }
    return Imath::V3f(sum[0], sum[1], sum[2]);
}

/// `arrays` from entry `k` on.
hxKobuStrand::ComponentArrays shifted(const hxKobuStrand::ComponentArrays& arrays, std::size_t k) {
    return {arrays.x + k, arrays.y + k, arrays.z + k};
}

/// Writes `v` to entry 0 of `arrays`.
void set(const Imath::V3f& v, const hxKobuStrand::ComponentArrays& arrays) {
    *arrays.x = v.x;
    *arrays.y = v.y;
    *arrays.z = v.z;
}

/// Adds `v` to entry 0 of `arrays`.
void add(const Imath::V3f& v, const hxKobuStrand::ComponentArrays& arrays) {
    *arrays.x += v.x;
    *arrays.y += v.y;
    *arrays.z += v.z;
}

#if defined(__SSE2__)
/// w0·p[0] + w1·p[1] + w2·p[2] + w3·p[3] in four lanes, lane i over the four control points
/// from `first[i]` on, summed as `weightedSum` sums one.
[[gnu::always_inline]] inline HX::Vec3x4 weightedRows(
    const std::array<float, 4>* const (&first)[4], const HX::CatmullRomWeightsOf<HX::Float4>& w) {
    const auto row = [&](std::size_t r) {
        return HX::Vec3x4::fromRows(first[0][r].data(), first[1][r].data(), first[2][r].data(),
                                    first[3][r].data());
    };
    return w.w0 * row(0) + w.w1 * row(1) + w.w2 * row(2) + w.w3 * row(3);
}

/// The derivatives of four Catmull-Rom segments, each given by its first control point (three
/// more follow it) and the fraction along it; summed as `weightedSum` sums one.
[[gnu::always_inline]] inline HX::Vec3x4 slopesIn(const std::array<float, 4>* const (&first)[4],
                                                  const float* fractions) {
    return weightedRows(first,
                        HX::CatmullRomWeightsOf<HX::Float4>::slope(HX::Float4::load(fractions)));
}

/// The points of four Catmull-Rom segments, likewise.
HX::Vec3x4 pointsIn(const std::array<float, 4>* const (&first)[4], const float* fractions) {
    return weightedRows(first,
                        HX::CatmullRomWeightsOf<HX::Float4>::point(HX::Float4::load(fractions)));
}
#endif

}  // namespace

hxKobuStrand::hxKobuStrand()
    : m_referenceRoot(0.0f),
      m_referenceNormal(0.0f),
      m_normal(0.0f),
      m_surfaceTangent(0.0f),
      m_surfaceNormal(0.0f),
      m_poseOffset(0.0f),
      m_surfaceOffset(0.0f) {}

void hxKobuStrand::setPoints(std::vector<Imath::V3f> points) {
    m_points = std::move(points);
    m_segmentLengths.assign(m_points.size(), 0.0f);
    m_arcLengths.assign(m_points.size(), 0.0f);
    float running = 0.0f;
    for (std::size_t k = 1; k < m_points.size(); ++k) {
        m_segmentLengths[k] = (m_points[k] - m_points[k - 1]).length();
        running += m_segmentLengths[k];
        m_arcLengths[k] = running;
    }
    m_length = running;
    m_lastSegment = m_points.empty() ? 0 : m_points.size() - 1;
    // The curve's ends repeat, so segment e always runs on control points e − 1 to e + 2.
    m_controlPoints.clear();
    if (!m_points.empty()) {
        m_controlPoints.reserve(m_points.size() + 2);
        m_controlPoints.push_back(padded(m_points.front()));
        for (const Imath::V3f& point : m_points) {
            m_controlPoints.push_back(padded(point));
        }
        m_controlPoints.push_back(padded(m_points.back()));
    }
}

void hxKobuStrand::setPoseRotation(const Imath::M33f& rotation) {
    m_poseRotation = rotation;
    m_inversePoseRotation = rotation.transposed();
}

const Imath::V3f& hxKobuStrand::poseOrigin() const {
    return m_points.empty() ? m_referenceRoot : m_points.front();
}

inline Imath::V3f hxKobuStrand::pointIn(std::size_t segment, float t) const {
    return weightedSum(&m_controlPoints[segment - 1], HX::CatmullRomWeights::point(t));
}

inline Imath::V3f hxKobuStrand::tangentIn(std::size_t segment, float t) const {
    return weightedSum(&m_controlPoints[segment - 1], HX::CatmullRomWeights::slope(t)).normalized();
}

inline std::size_t hxKobuStrand::segmentReaching(float s) const {
    const auto found = std::lower_bound(m_arcLengths.begin() + 1, m_arcLengths.end(), s);
    const auto segment = static_cast<std::size_t>(found - m_arcLengths.begin());
    return std::min(segment, m_points.size() - 1);
}

inline std::size_t hxKobuStrand::segmentReaching(float s, Cursor& cursor) const {
    const std::size_t last = m_lastSegment;
    std::size_t segment = cursor.segment;
    // The running lengths never fall (a point that is not a number only makes every later one
    // NaN, which no s exceeds), so when s lies beyond the start of the remembered segment the
    // first segment reaching s lies at or after it: stepping on finds what the search finds.
    if (segment >= 1 && segment <= last && m_arcLengths[segment - 1] < s) {
        while (segment < last && m_arcLengths[segment] < s) {
            ++segment;
        }
    } else {
        segment = segmentReaching(s);
    }
    cursor.segment = segment;
    return segment;
}

inline float hxKobuStrand::segmentFraction(std::size_t segment, float s) const {
    const float length = m_segmentLengths[segment];
    return length > 0.0f ? 1.0f - (m_arcLengths[segment] - s) / length : 0.0f;
}

template <typename SegmentOf>
Imath::V3f hxKobuStrand::positionWith(float s, SegmentOf&& segmentOf) const {
    const std::size_t count = m_points.size();
    if (count == 0) {
        return m_referenceRoot;
    }
    if (count == 1) {
        return m_points[0] + s * m_normal;
    }
    if (count == 2) {
        return m_points[0] + s * (m_points[1] - m_points[0]).normalized();
    }
    if (s >= m_length) {
        return m_points[count - 1] + (s - m_length) * tangentWith(m_length, segmentOf);
    }
    if (s <= 0.0f) {
        return m_points[0];
    }
    const std::size_t e = segmentOf(s);
    return pointIn(e, segmentFraction(e, s));
}

template <typename SegmentOf>
Imath::V3f hxKobuStrand::tangentWith(float s, SegmentOf&& segmentOf) const {
    const std::size_t count = m_points.size();
    if (count < 2) {
        return m_normal;
    }
    const auto [segment, fraction] = tangentSpot(s, segmentOf);
    return tangentIn(segment, fraction);
}

template <typename SegmentOf>
[[gnu::always_inline]] inline std::pair<std::size_t, float> hxKobuStrand::tangentSpot(
    float s, SegmentOf&& segmentOf) const {
    // Before the root the tangent is the root's: extrapolating the first segment backwards
    // would bend it.
    s = std::clamp(s, 0.0f, m_length);
    if (s == 0.0f) {
        return {1, 0.0f};
    }
    const std::size_t e = segmentOf(s);
    return {e, segmentFraction(e, s)};
}

inline Imath::V3f hxKobuStrand::toPose(const Imath::V3f& position) const {
    const Imath::V3f& origin = poseOrigin();
    return (position - origin) * m_poseRotation + origin + m_poseOffset;
}

Imath::V3f hxKobuStrand::positionAt(float s) const {
    return positionWith(s, [this](float x) { return segmentReaching(x); });
}

Imath::V3f hxKobuStrand::tangentAt(float s) const {
    return tangentWith(s, [this](float x) { return segmentReaching(x); });
}

Imath::V3f hxKobuStrand::posedPositionAt(float s) const {
    return toPose(positionAt(s));
}

Imath::V3f hxKobuStrand::posedTangentAt(float s) const {
    return tangentAt(s) * m_poseRotation;
}

Imath::V3f hxKobuStrand::positionAt(float s, Cursor& cursor) const {
    return positionWith(s, [&](float x) { return segmentReaching(x, cursor); });
}

Imath::V3f hxKobuStrand::tangentAt(float s, Cursor& cursor) const {
    return tangentWith(s, [&](float x) { return segmentReaching(x, cursor); });
}

Imath::V3f hxKobuStrand::posedPositionAt(float s, Cursor& cursor) const {
    return toPose(positionAt(s, cursor));
}

Imath::V3f hxKobuStrand::posedTangentAt(float s, Cursor& cursor) const {
    return tangentAt(s, cursor) * m_poseRotation;
}

std::pair<Imath::V3f, Imath::V3f> hxKobuStrand::positionAndTangentAt(float s,
                                                                     Cursor& cursor) const {
    // Inside a curve of three or more points both lookups take the same segment and fraction;
    // elsewhere each has its own rule.
    if (m_points.size() >= 3 && s > 0.0f && s < m_length) {
        const std::size_t e = segmentReaching(s, cursor);
        const float t = segmentFraction(e, s);
        return {pointIn(e, t), tangentIn(e, t)};
    }
    return {positionAt(s, cursor), tangentAt(s, cursor)};
}

std::pair<Imath::V3f, Imath::V3f> hxKobuStrand::posedPositionAndTangentAt(float s,
                                                                          Cursor& cursor) const {
    const auto [position, tangent] = positionAndTangentAt(s, cursor);
    return {toPose(position), tangent * m_poseRotation};
}

void hxKobuStrand::addTangentsAt(const float* s, const float* scales, std::size_t count,
                                 const ComponentArrays& sums) const {
    walkTangents(s, scales, count, false, sums);
}

void hxKobuStrand::addPosedTangentsAt(const float* s, const float* scales, std::size_t count,
                                      const ComponentArrays& sums) const {
    walkTangents(s, scales, count, true, sums);
}

void hxKobuStrand::walkTangents(const float* s, const float* scales, std::size_t count, bool posed,
                                const ComponentArrays& sums) const {
    // Stepping on from the first segment finds what a search finds, without the search.
    Cursor cursor{1};
    const auto walk = [&](float x) { return segmentReaching(x, cursor); };
#if defined(__SSE2__)
    if (m_points.size() >= 2) {
        // The segments are found a few lookups at a time, then worked on four by four; the
        // last group of all repeats the last lookup.
        constexpr std::size_t kChunk = 16;
        std::size_t segments[kChunk];
        float fractions[kChunk];
        for (std::size_t k = 0; k < count; k += kChunk) {
            const std::size_t n = std::min(kChunk, count - k);
            for (std::size_t i = 0; i < n; ++i) {
                std::tie(segments[i], fractions[i]) = tangentSpot(s[k + i], walk);
            }
            for (std::size_t i = n; i % 4 != 0; ++i) {
                segments[i] = segments[n - 1];
                fractions[i] = fractions[n - 1];
            }
            for (std::size_t i = 0; i < n; i += 4) {
                addFourTangents(segments + i, fractions + i, scales + k + i, posed,
                                shifted(sums, k + i));
            }
        }
        return;
    }
#endif
    for (std::size_t k = 0; k < count; ++k) {
        const Imath::V3f tangent = tangentWith(s[k], walk);
        add(scales[k] * (posed ? tangent * m_poseRotation : tangent), shifted(sums, k));
    }
}

void hxKobuStrand::positionsAndTangentsAt(const float* s, std::size_t count, bool posed,
                                          const ComponentArrays& positions,
                                          const ComponentArrays& tangents) const {
    Cursor cursor{1};
    std::size_t k = 0;
#if defined(__SSE2__)
    // Only inside the curve do the position and the tangent share one rule.
    const auto inside = [this](float x) { return x > 0.0f && x < m_length; };
    if (m_points.size() >= 3) {
        for (; k + 4 <= count; k += 4) {
            if (!std::all_of(s + k, s + k + 4, inside)) {
                break;
            }
            std::size_t segments[4];
            float fractions[4];
            for (std::size_t i = 0; i < 4; ++i) {
                segments[i] = segmentReaching(s[k + i], cursor);
                fractions[i] = segmentFraction(segments[i], s[k + i]);
            }
            if (!fourPositionsAndTangents(segments, fractions, posed, shifted(positions, k),
                                          shifted(tangents, k))) {
                break;
            }
        }
    }
#endif
    for (; k < count; ++k) {
        const auto [position, tangent] =
            posed ? posedPositionAndTangentAt(s[k], cursor) : positionAndTangentAt(s[k], cursor);
        set(position, shifted(positions, k));
        set(tangent, shifted(tangents, k));
    }
}

#if defined(__SSE2__)
[[gnu::always_inline]] inline bool hxKobuStrand::fourUnitTangents(
    const std::size_t* segments, const float* fractions, const std::array<float, 4>* (&first)[4],
    HX::Vec3x4& tangents) const {
    for (std::size_t i = 0; i < 4; ++i) {
        first[i] = &m_controlPoints[segments[i] - 1];
    }
    const HX::Vec3x4 slope = slopesIn(first, fractions);
    const HX::Float4 lengthSquared = slope.length2();
    // Imath's normalisation of a tiny vector scales it first, and a vector that is not finite
    // is best left to the scalar arithmetic too: four at once only when none is either.
    if (!lengthSquared.allWithin(2.0f * std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::max())) {
        return false;
    }
    tangents = slope / sqrt(lengthSquared);
    return true;
}

bool hxKobuStrand::fourPositionsAndTangents(const std::size_t* segments, const float* fractions,
                                            bool posed, const ComponentArrays& positions,
                                            const ComponentArrays& tangents) const {
    const std::array<float, 4>* first[4];
    HX::Vec3x4 tangent;
    if (!fourUnitTangents(segments, fractions, first, tangent)) {
        return false;
    }
    HX::Vec3x4 position = pointsIn(first, fractions);
    if (posed) {
        const HX::Vec3x4 origin = HX::Vec3x4::broadcast(poseOrigin());
        position =
            (position - origin) * m_poseRotation + origin + HX::Vec3x4::broadcast(m_poseOffset);
        tangent = tangent * m_poseRotation;
    }
    position.store(positions.x, positions.y, positions.z);
    tangent.store(tangents.x, tangents.y, tangents.z);
    return true;
}

[[gnu::always_inline]] inline void hxKobuStrand::addFourTangents(
    const std::size_t* segments, const float* fractions, const float* scales, bool posed,
    const ComponentArrays& sums) const {
    const std::array<float, 4>* first[4];
    HX::Vec3x4 tangent;
    if (fourUnitTangents(segments, fractions, first, tangent)) {
        if (posed) {
            tangent = tangent * m_poseRotation;
        }
        const HX::Vec3x4 sum =
            HX::Vec3x4::load(sums.x, sums.y, sums.z) + HX::Float4::load(scales) * tangent;
        sum.store(sums.x, sums.y, sums.z);
        return;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const Imath::V3f one = tangentIn(segments[i], fractions[i]);
        add(scales[i] * (posed ? one * m_poseRotation : one), shifted(sums, i));
    }
}
#endif

float hxKobuStrand::transportFrames(const Imath::V3f& reference) {
    const std::size_t count = m_points.size();
    m_transportFrame.assign(count, Imath::V3f(0.0f));
    if (count == 0) {
        return m_length;
    }
    Imath::V3f direction = reference.normalized();
    if (count == 1) {
        m_transportFrame[0] = (m_normal % (direction % m_normal)).normalized();
        return m_length;
    }
    Imath::V3f previousTangent;
    for (std::size_t i = 0; i < count; ++i) {
        const Imath::V3f tangent = tangentAt(m_arcLengths[i]) * m_poseRotation;
        if (i == 0) {
            const float along = direction ^ tangent;
            if (std::abs(along) * kFloatEpsilon >= std::abs(1.0f - along)) {
                direction = (m_points[count - 1] - m_points[0]).normalized();
            }
            m_transportFrame[0] = (tangent % (direction % tangent)).normalized();
        } else {
            Imath::Quatf turn;
            turn.setRotation(previousTangent, tangent);
            m_transportFrame[i] = turn.rotateVector(m_transportFrame[i - 1]).normalized();
        }
        previousTangent = tangent;
    }
    return m_length;
}
