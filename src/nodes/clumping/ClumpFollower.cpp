/*
 * Pulls fibres toward clump curves and can shorten them to their clump's length, using per-thread
 * scratch buffers. `gather` rebuilds the fibre segment by segment from the root into scratch, in
 * the pose frame when one is given. It then writes the points back and returns the new polyline
 * length. `conformLength` reuses the same `working` buffer for segments, so its contents do not
 * carry over from one call to the next.
 */
#include "nodes/clumping/ClumpFollower.h"

#include <algorithm>

#include "nodes/common/BiasCurve.h"
#include "nodes/common/FibreLengths.h"
#include "strands/hxKobuStrandSystem.h"

namespace kobu::clumping {

namespace {

/// A fly-away fibre's tip is pushed from the clump at half the tip attraction.
constexpr float kFlyAwayTipFactor = -0.5f;

}  // namespace

ClumpFollower::ClumpFollower(const hxKobuStrandSystem& clumps, bool maintainLength)
    : m_clumps(clumps), m_maintainLength(maintainLength) {}

void ClumpFollower::conformLength(Imath::V3f* points, std::size_t count, std::size_t clump,
                                  Scratch& scratch) const {
    const float clumpLength = m_clumps.strand(clump).length();
    // A clump length that is zero, negative or NaN leaves the fibre unchanged, as does a fibre
    // without a segment.
    if (!(clumpLength > 0.0f) || count < 2) {
        return;
    }
    scratch.working.resize(count);
    float length = 0.0f;
    for (std::size_t j = 1; j < count; ++j) {
        scratch.working[j] = points[j] - points[j - 1];
        length += scratch.working[j].length();
    }
    // Only fibres longer than the clump shrink; a NaN length also fails this test and returns.
    if (!(length > clumpLength)) {
        return;
    }
    // Every segment keeps its direction and is scaled by the same factor. A fibre of length 4 over
    // a clump of length 3 gets segments three quarters as long.
    const float scale = clumpLength / length;
    for (std::size_t j = 1; j < count; ++j) {
        const Imath::V3f& segment = scratch.working[j];
        points[j] = points[j - 1] + scale * segment.length() * segment.normalized();
    }
}

float ClumpFollower::gather(const Fibre& fibre, Scratch& scratch) const {
    const std::size_t n = fibre.count;
    if (n < 2) {
        return 0.0f;
    }
    const Shape& shape = fibre.shape;
    const hxKobuStrand& clump = m_clumps.strand(fibre.clump);
    // Draw 0 gives 1 − minDistance, and a draw near 1 gives nearly 1 − maxDistance. With the
    // defaults 0 and 0.1, the strength is scaled between 1 and about 0.9.
    const float distanceFactor =
        1.0f - (shape.minDistance + (shape.maxDistance - shape.minDistance) * fibre.draw);
    // Comparing with the draw, which lies below 1, makes a fly-away of 1 take every fibre.
    const float tip =
        shape.tipAttraction * (shape.flyAway >= fibre.draw ? kFlyAwayTipFactor : 1.0f);
    // The twist weight runs from 0 at draw 0 to nearly twice `shape.twist` at draws near 1.
    const float twistAmount = 2.0f * fibre.draw * shape.twist;

    // The original shape (posed when clumping in world space) gives each segment; the new
    // shape grows from the root in `gathered`.
    scratch.posed.resize(n);
    scratch.working.resize(n);
    const Imath::V3f* original = fibre.points;
    if (fibre.pose) {
        fibre.pose->enter(fibre.points, n, scratch.posed.data());
        original = scratch.posed.data();
    }
    Imath::V3f* gathered = scratch.working.data();
    gathered[0] = original[0];
    float s = 0.0f;
    // The one cursor serves both the position and the tangent lookups, as `s` only grows along the
    // fibre.
    hxKobuStrand::Cursor walk;
    for (std::size_t j = 1; j < n; ++j) {
        const Imath::V3f segment = original[j] - original[j - 1];
        const float length = segment.length();
        s += length;
        float u = fibre.strandu[j];
        if (shape.bias != 0.0f) {
            // The bias curve's parameter is 0.5 for bias 0 (which skips the curve), 0 for bias 1
            // and 1 for bias −1.
            u = biasCurve(u, (1.0f - shape.bias) / 2.0f);
        }
        // Computed in double. At u 0 the blend is the base attraction, and at u 1 it is the tip
        // attraction.
        const float blend = static_cast<float>((1.0 - static_cast<double>(u)) *
                                                   static_cast<double>(shape.baseAttraction) +
                                               static_cast<double>(u) * static_cast<double>(tip));
        const float strength = blend * fibre.weights[j] * distanceFactor;
        // The direction is aimed from the already moved previous vertex, so earlier bends carry
        // into every later segment.
        Imath::V3f towards = (clump.positionAt(s, walk) - gathered[j - 1]).normalized();
        if (shape.twist != 0.0f) {
            towards = (towards + twistAmount * (clump.tangentAt(s, walk) % towards)).normalized();
        }
        // Strength 1 replaces the segment with one of equal length aimed at the clump point;
        // strength 0 keeps the original segment.
        const auto keep = static_cast<float>(1.0 - static_cast<double>(strength));
        Imath::V3f bent = keep * segment + (length * strength) * towards;
        if (m_maintainLength) {
            bent = length * bent.normalized();
        }
        gathered[j] = gathered[j - 1] + bent;
    }

    if (fibre.pose) {
        fibre.pose->leave(gathered, n, fibre.points);
    } else {
        // Without a pose the root is never rewritten; only vertices from index 1 on are copied
        // back.
        std::copy(gathered + 1, gathered + n, fibre.points + 1);
    }
    // The length is measured on the points as written back, so in world-space clumping it includes
    // the pose.
    return polylineLength(fibre.points, n);
}

}  // namespace kobu::clumping
