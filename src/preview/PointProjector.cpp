#include "preview/PointProjector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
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
    for (std::size_t i = from; i < count; ++i) {
        const Imath::V3f& position = points.positions[first + i];
        const float radius = points.radiusAt(first + i);
        const Imath::V3f offset = position - m_eye;
        const float depth = offset.dot(m_forward);
        const float scale = m_focal / depth;
        batch.x[i] = m_centreX + offset.dot(m_right) * scale;
        batch.y[i] = m_centreY - offset.dot(m_up) * scale;
        const bool usable = std::isfinite(position.x) && std::isfinite(position.y) &&
                            std::isfinite(position.z) && std::isfinite(radius) && radius >= 0.0f &&
                            depth > m_nearest;
        batch.depth[i] = usable ? depth : std::numeric_limits<float>::quiet_NaN();
        batch.pixels[i] = std::min(radius * scale, kLargestDiscPixels);
    }
}

#if defined(__SSE2__)

namespace {

/// One coordinate of four points, or one camera value in all four lanes.
using Lanes = __m128;

Lanes all(float value) {
    return _mm_set1_ps(value);
}

/// a·b summed as Imath's dot product sums it: (a.x·b.x + a.y·b.y) + a.z·b.z.
Lanes dot(const Lanes (&a)[3], const Lanes (&b)[3]) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])),
                      _mm_mul_ps(a[2], b[2]));
}

/// The coordinates of four consecutive points, from their twelve floats x0 y0 z0 x1 | y1 z1 x2
/// y2 | z2 x3 y3 z3 into one register per axis.
void loadFour(const Imath::V3f* positions, Lanes (&axes)[3]) {
    const float* values = &positions[0].x;
    const Lanes a = _mm_loadu_ps(values);
    const Lanes b = _mm_loadu_ps(values + 4);
    const Lanes c = _mm_loadu_ps(values + 8);
    const Lanes b2b3c0c1 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 3, 2));
    axes[0] = _mm_shuffle_ps(a, b2b3c0c1, _MM_SHUFFLE(3, 0, 3, 0));
    const Lanes a1a1b0b0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));
    const Lanes b3b3c2c2 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));
    axes[1] = _mm_shuffle_ps(a1a1b0b0, b3b3c2c2, _MM_SHUFFLE(2, 0, 2, 0));
    const Lanes a2a2b1b1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2));
    const Lanes c0c0c3c3 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));
    axes[2] = _mm_shuffle_ps(a2a2b1b1, c0c0c3c3, _MM_SHUFFLE(2, 0, 2, 0));
}

}  // namespace

void PointProjector::project(const PointRun& points, std::size_t first, std::size_t count,
                             ProjectedBatch& batch) const {
    // Every constant is spread over the lanes once: the stores into the batch could alias the
    // projector, so the compiler would otherwise spread them again for every four points.
    const Lanes eye[3] = {all(m_eye.x), all(m_eye.y), all(m_eye.z)};
    const Lanes right[3] = {all(m_right.x), all(m_right.y), all(m_right.z)};
    const Lanes up[3] = {all(m_up.x), all(m_up.y), all(m_up.z)};
    const Lanes forward[3] = {all(m_forward.x), all(m_forward.y), all(m_forward.z)};
    const Lanes focal = all(m_focal);
    const Lanes nearest = all(m_nearest);
    const Lanes centreX = all(m_centreX);
    const Lanes centreY = all(m_centreY);
    const Lanes radiusScale = all(points.radiusScale);
    const Lanes sameRadius = all(points.radius);
    const Lanes largest = all(kLargestDiscPixels);
    const Lanes zero = _mm_setzero_ps();
    const Lanes notANumber = all(std::numeric_limits<float>::quiet_NaN());
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Lanes position[3];
        loadFour(points.positions + first + i, position);
        const Lanes radius = points.widths
                                 ? _mm_mul_ps(radiusScale, _mm_loadu_ps(points.widths + first + i))
                                 : sameRadius;
        const Lanes offset[3] = {_mm_sub_ps(position[0], eye[0]), _mm_sub_ps(position[1], eye[1]),
                                 _mm_sub_ps(position[2], eye[2])};
        const Lanes depth = dot(offset, forward);
        const Lanes scale = _mm_div_ps(focal, depth);
        _mm_storeu_ps(batch.x + i, _mm_add_ps(centreX, _mm_mul_ps(dot(offset, right), scale)));
        _mm_storeu_ps(batch.y + i, _mm_sub_ps(centreY, _mm_mul_ps(dot(offset, up), scale)));
        // x − x is 0 for a finite x and NaN otherwise, so the sum is 0 only when all are finite.
        const Lanes unfinished =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_sub_ps(position[0], position[0]),
                                             _mm_sub_ps(position[1], position[1])),
                                  _mm_sub_ps(position[2], position[2])),
                       _mm_sub_ps(radius, radius));
        const Lanes usable =
            _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(unfinished, zero), _mm_cmpge_ps(radius, zero)),
                       _mm_cmpgt_ps(depth, nearest));
        _mm_storeu_ps(batch.depth + i,
                      _mm_or_ps(_mm_and_ps(usable, depth), _mm_andnot_ps(usable, notANumber)));
        // As std::min(r, largest) does: the largest only when it is less than r.
        _mm_storeu_ps(batch.pixels + i, _mm_min_ps(largest, _mm_mul_ps(radius, scale)));
    }
    projectEach(points, first, count, i, batch);
}

#else

void PointProjector::project(const PointRun& points, std::size_t first, std::size_t count,
                             ProjectedBatch& batch) const {
    projectEach(points, first, count, 0, batch);
}

#endif

}  // namespace preview
