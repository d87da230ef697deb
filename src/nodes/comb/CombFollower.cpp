/*
 * Combs fibres along a groom. `comb` first computes, for each influence slot, the rotation from
 * that strand's normal onto the fibre's rest normal, and saves the original segments. Each segment
 * after the repeated ends is then rebuilt as a blend of itself and the weighted, rotated groom
 * tangent at its midpoint, keeping its length. Influences beyond the scratch's nine rotation slots
 * are ignored.
 */
#include "nodes/comb/CombFollower.h"

#include <algorithm>
#include <cmath>

#include "nodes/common/QuatRotate.h"
#include "strands/hxKobuStrandSystem.h"

namespace kobu::comb {

namespace {

constexpr double kPi = 3.14159265358979323846;

/// The rotation by `angle` about `normal`, as (cos(angle/2), n̂·sin(angle/2)); a zero normal
/// gives no axis.
Imath::Quatf spreadRotation(float angle, const Imath::V3f& normal) {
    const float half = angle / 2.0f;
    return Imath::Quatf(std::cos(half), normal.normalized() * std::sin(half));
}

}  // namespace

// Draw 0 gives −spread·π, draw 0.5 gives 0, and a draw near 1 gives nearly +spread·π.
float CombFollower::spreadAngle(float draw, float spread) {
    return static_cast<float>((2.0 * static_cast<double>(draw) - 1.0) *
                              static_cast<double>(spread) * kPi);
}

CombFollower::CombFollower(const hxKobuStrandSystem& groom, int repeatEnds)
    : m_groom(groom), m_repeatEnds(static_cast<std::size_t>(std::max(repeatEnds, 0))) {}

void CombFollower::comb(const Fibre& fibre, Scratch& scratch) const {
    const std::size_t n = fibre.count;
    const std::size_t first = m_repeatEnds + 1;
    // Fibres are left alone when the strength is not above 0 (NaN included) or when no segment
    // lies past the repeated ends.
    if (!(fibre.strength > 0.0f) || n <= first) {
        return;
    }
    const std::size_t slots = std::min(fibre.influenceCount, scratch.turns.size());
    for (std::size_t l = 0; l < slots; ++l) {
        Imath::Quatf turn;
        turn.setRotation(m_groom.strand(fibre.influences[l].strand).normal(), fibre.restNormal);
        scratch.turns[l] = turn.toMatrix33();
    }
    // The original segments are saved first, because the points are overwritten as the walk moves
    // along the fibre.
    scratch.segments.resize(n);
    for (std::size_t k = 1; k < n; ++k) {
        scratch.segments[k] = fibre.points[k] - fibre.points[k - 1];
    }
    const bool spreads = fibre.spreadAngle != 0.0f;
    const Imath::Quatf spread =
        spreads ? spreadRotation(fibre.spreadAngle, fibre.restNormal) : Imath::Quatf();
    const float q = fibre.strength;
    // Arc length starts at the first combed segment; the repeated-end segments are not counted.
    float s = 0.0f;
    for (std::size_t k = first; k < n; ++k) {
        const Imath::V3f& segment = scratch.segments[k];
        const float length = segment.length();
        s += length;
        if (length == 0.0f) {
            // A zero-length segment has no direction, so its end just follows the moved previous
            // vertex.
            fibre.points[k] = fibre.points[k - 1];
            continue;
        }
        // The groom is sampled at the segment's midpoint, so a segment spanning s = 2 to 3 samples
        // 2.5.
        Imath::V3f direction = combedDirection(fibre, scratch, s - length / 2.0f);
        if (spreads) {
            direction = quatRotate(spread, direction);
        }
        const Imath::V3f bent = q * length * direction + (1.0f - q) * segment;
        // The blend is renormalised and scaled back to the segment's length, so only the direction
        // changes.
        fibre.points[k] = fibre.points[k - 1] + length * bent.normalized();
    }
}

Imath::V3f CombFollower::combedDirection(const Fibre& fibre, const Scratch& scratch,
                                         float s) const {
    const std::size_t slots = std::min(fibre.influenceCount, scratch.turns.size());
    Imath::V3f direction(0.0f);
    for (std::size_t l = 0; l < slots; ++l) {
        const StrandWeight& influence = fibre.influences[l];
        direction +=
            influence.weight * (m_groom.strand(influence.strand).tangentAt(s) * scratch.turns[l]);
    }
    // The weights need not sum to 1, since the summed direction is normalised.
    return direction.normalize();
}

}  // namespace kobu::comb
