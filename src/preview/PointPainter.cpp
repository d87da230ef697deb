#include "preview/PointPainter.h"

#include <limits>

namespace preview {

namespace {

constexpr float kBaseColour[3] = {0.86f, 0.76f, 0.62f};
constexpr float kAmbient = 0.25f;
/// How far the farthest points fade towards the background.
constexpr float kDepthFade = 0.55f;

/// std::floor and std::ceil to int, for values far inside the int range, without the library
/// calls that a baseline x86-64 build makes of them.
int floorToInt(float value) {
    const int truncated = static_cast<int>(value);
    return truncated - (value < static_cast<float>(truncated) ? 1 : 0);
}
int ceilToInt(float value) {
    const int truncated = static_cast<int>(value);
    return truncated + (value > static_cast<float>(truncated) ? 1 : 0);
}

/// Calls `visit(cell)` for the cells of the pixels whose centres lie in the disc, row by row:
/// each row's span of columns comes straight from the circle, clipped to the picture.
template <typename Visit>
void forEachDiscCell(const KeyBuffer& keys, float x, float y, float radius, const Visit& visit) {
    // Pixel (col, row) has its centre at (col + 0.5, row + 0.5).
    const float cx = x - 0.5f;
    const float cy = y - 0.5f;
    const int top = std::max(0, ceilToInt(cy - radius));
    const int bottom = std::min(keys.height() - 1, floorToInt(cy + radius));
    for (int row = top; row <= bottom; ++row) {
        const float dy = static_cast<float>(row) - cy;
        const float half = std::sqrt(std::max(radius * radius - dy * dy, 0.0f));
        const int left = std::max(0, ceilToInt(cx - half));
        const int right = std::min(keys.width() - 1, floorToInt(cx + half));
        for (long cell = keys.cell(left, row), end = cell + (right - left); cell <= end; ++cell) {
            visit(cell);
        }
    }
}

/// Points projected onto the picture, a batch at a time: the projection runs without any
/// drawing in between, so the camera stays in registers.
struct ProjectedBatch {
    static constexpr std::size_t kSize = 64;
    float x[kSize];
    float y[kSize];
    float depth[kSize];
    float pixels[kSize];
};

}  // namespace

PointPainter::PointPainter(const PreviewCamera& camera, Rgb background)
    : m_camera(camera), m_background(background) {
    m_light =
        (-0.45f * camera.right() + 0.65f * camera.up() - 0.6f * camera.forward()).normalized();
}

float PointPainter::facing(const Imath::V3f& normal) const {
    const float length = normal.length();
    // Fibres are seen from both sides; a point without a usable normal is lit head-on.
    return length > 0.0f && std::isfinite(length) ? std::abs(normal.dot(m_light)) / length : 1.0f;
}

std::uint64_t PointPainter::colourKey(float facing, float depth) const {
    const float light = kAmbient + (1.0f - kAmbient) * facing;
    const float span = m_camera.farDepth() - m_camera.nearDepth();
    const float fade = kDepthFade * std::clamp((depth - m_camera.nearDepth()) / span, 0.0f, 1.0f);
    const std::uint8_t background[3] = {m_background.r, m_background.g, m_background.b};
    std::uint64_t key = 0;
    for (int c = 0; c < 3; ++c) {
        const float lit = 255.0f * kBaseColour[c] * light;
        key = key << 8 | static_cast<std::uint8_t>(
                             std::clamp(lit + fade * (background[c] - lit), 0.0f, 255.0f) + 0.5f);
    }
    return key;
}

// The disc is shaded at the first pixel it is nearest at: a disc hidden everywhere, as most
// are in a dense groom, is never shaded.
void PointPainter::paintDisc(float x, float y, float pixels, float depth, float facing,
                             KeyBuffer& keys) const {
    const std::uint64_t depthKey = KeyBuffer::depthKey(depth);
    std::uint64_t key = 0;
    forEachDiscCell(keys, x, y, pixels, [&](long cell) {
        if (!keys.hides(cell, depthKey)) {
            if (key == 0) {
                key = depthKey | colourKey(facing, depth);
            }
            keys.keep(cell, key);
        }
    });
}

void PointPainter::paintFibre(const FibrePoints& points, float facing, KeyBuffer& keys) const {
    const Imath::V3f eye = m_camera.eye();
    const Imath::V3f right = m_camera.right();
    const Imath::V3f up = m_camera.up();
    const Imath::V3f forward = m_camera.forward();
    const float focal = m_camera.focalPixels();
    const float nearest = m_camera.nearest();
    const float centreX = m_camera.centreX();
    const float centreY = m_camera.centreY();
    const float width = static_cast<float>(keys.width());
    const float height = static_cast<float>(keys.height());
    ProjectedBatch batch;
    for (std::size_t first = 0; first < points.count; first += ProjectedBatch::kSize) {
        const std::size_t count = std::min(ProjectedBatch::kSize, points.count - first);
        for (std::size_t i = 0; i < count; ++i) {
            const Imath::V3f& position = points.positions[first + i];
            const float radius =
                points.widths ? points.radiusScale * points.widths[first + i] : points.radius;
            const Imath::V3f offset = position - eye;
            const float depth = offset.dot(forward);
            const float scale = focal / depth;
            batch.x[i] = centreX + offset.dot(right) * scale;
            batch.y[i] = centreY - offset.dot(up) * scale;
            // NaN marks a point left out: no comparison below accepts it.
            const bool usable = std::isfinite(position.x) && std::isfinite(position.y) &&
                                std::isfinite(position.z) && std::isfinite(radius) &&
                                radius >= 0.0f && depth > nearest;
            batch.depth[i] = usable ? depth : std::numeric_limits<float>::quiet_NaN();
            batch.pixels[i] = std::min(radius * scale, kLargestDiscPixels);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const float x = batch.x[i];
            const float y = batch.y[i];
            const float depth = batch.depth[i];
            if (!(depth > 0.0f)) {
                continue;
            }
            if (batch.pixels[i] >= kSinglePixelRadius) {
                if (std::abs(x) < kFarthestPixel && std::abs(y) < kFarthestPixel) {
                    paintDisc(x, y, batch.pixels[i], depth, facing, keys);
                }
                continue;
            }
            // On the picture, the pixel under the centre is the truncated coordinates.
            if (!(x >= 0.0f && y >= 0.0f && x < width && y < height)) {
                continue;
            }
            const long cell = keys.cell(static_cast<int>(x), static_cast<int>(y));
            const std::uint64_t depthKey = KeyBuffer::depthKey(depth);
            // Most points of a dense groom are hidden: skip their shading, the costly part.
            if (!keys.hides(cell, depthKey)) {
                keys.keep(cell, depthKey | colourKey(facing, depth));
            }
        }
    }
}

}  // namespace preview
