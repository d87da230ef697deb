/*
 * Projects runs of points into a ProjectedBatch: each point's picture position, depth and radius
 * in pixels, from camera values copied at construction. With SSE2, project handles whole groups of
 * four in lanes and hands the rest to projectEach; otherwise projectEach does every point. Both
 * paths use one formula, and a left-out point is marked only by a NaN depth.
 */
#include "preview/PointProjector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include "geo/Vec3x4.h"
#endif

namespace preview {

PointProjector::PointProjector(const PreviewCamera& camera)
    : m_eye(camera.eye()),
      m_right(camera.right()),
      m_up(camera.up()),
      m_forward(camera.forward()),
      m_focal(camera.focalPixels()),
      m_nearest(camera.nearest()),
      m_centreX(camera.centreX()),
      m_centreY(camera.centreY()) {}

void PointProjector::projectEach(const PointRun& points, std::size_t first, std::size_t count,
                                 std::size_t from, ProjectedBatch& batch) const {
    // Batch slots count from 0 while the run is indexed from first: slot i holds point first + i.
    for (std::size_t i = from; i < count; ++i) {
        const Imath::V3f& position = points.positions[first + i];
        const float radius = points.radiusAt(first + i);
        const Imath::V3f offset = position - m_eye;
        const float depth = offset.dot(m_forward);
        // Computed even when depth is zero or negative; such a point gets a NaN depth below, which
        // marks it left out whatever x, y and pixels hold.
        const float scale = m_focal / depth;
        batch.x[i] = m_centreX + offset.dot(m_right) * scale;
        // Minus, because picture rows run downwards while the up axis points upwards.
        batch.y[i] = m_centreY - offset.dot(m_up) * scale;
        const bool usable = std::isfinite(position.x) && std::isfinite(position.y) &&
                            std::isfinite(position.z) && std::isfinite(radius) && radius >= 0.0f &&
                            depth > m_nearest;
        batch.depth[i] = usable ? depth : std::numeric_limits<float>::quiet_NaN();
        // World radius times focal / depth: a radius of 0.01 at depth 2 with a focal length of
        // 1120 pixels spans 5.6 pixels; anything above 24 is cut to 24.
        batch.pixels[i] = std::min(radius * scale, kLargestDiscPixels);
    }
}

#if defined(__SSE2__)

void PointProjector::project(const PointRun& points, std::size_t first, std::size_t count,
                             ProjectedBatch& batch) const {
    using HX::Float4;
    using HX::Vec3x4;
    // Every constant is spread over the lanes once: the stores into the batch could alias the
    // projector, so the compiler would otherwise spread them again for every four points.
    const Vec3x4 eye = Vec3x4::broadcast(m_eye);
    const Vec3x4 right = Vec3x4::broadcast(m_right);
    const Vec3x4 up = Vec3x4::broadcast(m_up);
    const Vec3x4 forward = Vec3x4::broadcast(m_forward);
    const Float4 focal(m_focal);
    const Float4 nearest(m_nearest);
    const Float4 centreX(m_centreX);
    const Float4 centreY(m_centreY);
    const Float4 radiusScale(points.radiusScale);
    const Float4 sameRadius(points.radius);
    const Float4 largest(kLargestDiscPixels);
    const Float4 zero;
    const Float4 notANumber(std::numeric_limits<float>::quiet_NaN());
    std::size_t i = 0;
    // Written as i + 4 <= count so that a count below 4 cannot wrap around; with a count of 10
    // this covers points 0 to 7.
    for (; i + 4 <= count; i += 4) {
        const Vec3x4 position = Vec3x4::fromPacked(points.positions + first + i);
        // widths is the same for the whole run, so every group takes the same branch.
        const Float4 radius =
            points.widths ? radiusScale * Float4::load(points.widths + first + i) : sameRadius;
        const Vec3x4 offset = position - eye;
        const Float4 depth = offset ^ forward;
        const Float4 scale = focal / depth;
        (centreX + (offset ^ right) * scale).store(batch.x + i);
        (centreY - (offset ^ up) * scale).store(batch.y + i);
        // x − x is 0 for a finite x and NaN otherwise, so the sum is 0 only when all are finite.
        const Float4 unfinished = (position.x - position.x) + (position.y - position.y) +
                                  (position.z - position.z) + (radius - radius);
        // A NaN radius already fails radius >= zero; the sum also catches an infinite radius and
        // any non-finite coordinate.
        const HX::Mask4 usable = (unfinished == zero) & (radius >= zero) & (depth > nearest);
        Float4::select(usable, depth, notANumber).store(batch.depth + i);
        // As std::min(r, largest) does: the largest only when it is less than r.
        min(largest, radius * scale).store(batch.pixels + i);
    }
    // Finishes the points past the last whole group of four: points 8 and 9 when the count is 10.
    projectEach(points, first, count, i, batch);
}

#else

void PointProjector::project(const PointRun& points, std::size_t first, std::size_t count,
                             ProjectedBatch& batch) const {
    projectEach(points, first, count, 0, batch);
}

#endif

}  // namespace preview
