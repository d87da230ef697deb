#pragma once

#include <cstddef>

#include <ImathVec.h>

#include "preview/PointRun.h"
#include "preview/PreviewCamera.h"

namespace preview {

/// Points projected onto the picture, a batch at a time, so that projecting runs without any
/// drawing in between.
struct ProjectedBatch {
    static constexpr std::size_t kSize = 64;
    /// Where each point's centre lands on the picture, in pixels.
    float x[kSize];
    float y[kSize];
    /// The point's depth, or NaN for a point left out (no comparison accepts NaN).
    float depth[kSize];
    /// The point's radius in pixels, at most PointProjector::kLargestDiscPixels.
    float pixels[kSize];
};

/// Projects points onto the picture of a camera. A point whose position is not finite, whose
/// radius is negative or not finite, or that lies behind the nearest depth is left out.
class PointProjector {
public:
    /// Discs are drawn at most this many pixels across their radius, so a cloud of huge radii
    /// still previews in a moment.
    static constexpr float kLargestDiscPixels = 24.0f;

    explicit PointProjector(const PreviewCamera& camera);

    /// Projects points [first, first + count) of `points` (count at most ProjectedBatch::kSize)
    /// into `batch`, four at a time where the processor can.
    void project(const PointRun& points, std::size_t first, std::size_t count,
                 ProjectedBatch& batch) const;

    /// The same one point at a time, from the `from`-th point of the batch on: the arithmetic
    /// the four-at-a-time path repeats operation for operation, so both give the same bits.
    void projectEach(const PointRun& points, std::size_t first, std::size_t count, std::size_t from,
                     ProjectedBatch& batch) const;

private:
    Imath::V3f m_eye;
    Imath::V3f m_right;
    Imath::V3f m_up;
    Imath::V3f m_forward;
    float m_focal;
    float m_nearest;
    float m_centreX;
    float m_centreY;
};

}  // namespace preview
