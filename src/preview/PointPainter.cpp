#include "preview/PointPainter.h"

#if defined(__SSE2__)
#include "geo/Float4.h"
#endif

namespace preview {

namespace {

constexpr float kBaseColour[3] = {0.86f, 0.76f, 0.62f};
constexpr float kAmbient = 0.25f;
/// How far the farthest points fade towards the background.
constexpr float kDepthFade = 0.55f;

/// The first column whose pixel centre lies in a disc, and the last, in four rows of pixels.
struct RowSpans {
    static constexpr int kRows = 4;
    int left[kRows];
    int right[kRows];
};

#if defined(__SSE2__)

/// The spans of rows `row` to `row` + 3 of the disc of `radius` centred on (cx, cy), in the
/// frame where pixel centres are whole numbers: four rows at once.
void rowSpans(float cx, float cy, float radius, int row, RowSpans& spans) {
    using HX::Float4;
    const Float4 dy = Float4::ramp(row) - cy;
    const Float4 half = sqrt(max(Float4(radius * radius) - dy * dy, Float4()));
    (Float4(cx) - half).storeCeil(spans.left);
    (Float4(cx) + half).storeFloor(spans.right);
}

#endif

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

#if !defined(__SSE2__)

void rowSpans(float cx, float cy, float radius, int row, RowSpans& spans) {
    for (int k = 0; k < RowSpans::kRows; ++k) {
        const float dy = static_cast<float>(row + k) - cy;
        const float half = std::sqrt(std::max(radius * radius - dy * dy, 0.0f));
        spans.left[k] = ceilToInt(cx - half);
        spans.right[k] = floorToInt(cx + half);
    }
}

#endif

}  // namespace

// Keeps `key` in the cells of the pixels whose centres lie in the disc, row by row: each row's
// span of columns comes straight from the circle, clipped to the picture.
void PointPainter::paintDisc(float x, float y, float radius, const PixelArea& square,
                             std::uint32_t key, KeyBuffer& keys) {
    const float cx = x - 0.5f;
    const float cy = y - 0.5f;
    RowSpans spans;
    for (int row = square.top; row <= square.bottom; row += RowSpans::kRows) {
        rowSpans(cx, cy, radius, row, spans);
        for (int k = 0; k < RowSpans::kRows && row + k <= square.bottom; ++k) {
            keys.keepSpan(row + k, std::max(square.left, spans.left[k]),
                          std::min(square.right, spans.right[k]), key);
        }
    }
    keys.drewInto(square);
}

PointPainter::PointPainter(const PreviewCamera& camera, Rgb background)
    : m_camera(camera), m_projector(camera), m_background(background) {
    m_lightDirection =
        (-0.45f * camera.right() + 0.65f * camera.up() - 0.6f * camera.forward()).normalized();
    for (std::uint32_t level = 0; level < KeyBuffer::kLightLevels; ++level) {
        const float facing = float(level) / float(KeyBuffer::kLightLevels - 1);
        const float light = kAmbient + (1.0f - kAmbient) * facing;
        for (int c = 0; c < 3; ++c) {
            m_litColours[level][c] = 255.0f * kBaseColour[c] * light;
        }
    }
}

std::uint32_t PointPainter::light(const Imath::V3f& normal) const {
    const float length = normal.length();
    // Fibres are seen from both sides; a point without a usable normal is lit head-on.
    const float facing = length > 0.0f && std::isfinite(length)
                             ? std::min(std::abs(normal.dot(m_lightDirection)) / length, 1.0f)
                             : 1.0f;
    return static_cast<std::uint32_t>(facing * float(KeyBuffer::kLightLevels - 1) + 0.5f);
}

Rgb PointPainter::colour(std::uint32_t key) const {
    if (key == KeyBuffer::kEmpty) {
        return m_background;
    }
    const float span = m_camera.farDepth() - m_camera.nearDepth();
    const float fade =
        kDepthFade *
        std::clamp((KeyBuffer::depthOf(key) - m_camera.nearDepth()) / span, 0.0f, 1.0f);
    const std::array<float, 3>& lit = m_litColours[KeyBuffer::lightOf(key)];
    const std::uint8_t background[3] = {m_background.r, m_background.g, m_background.b};
    std::uint8_t faded[3];
    for (int c = 0; c < 3; ++c) {
        faded[c] = static_cast<std::uint8_t>(
            std::clamp(lit[c] + fade * (background[c] - lit[c]), 0.0f, 255.0f) + 0.5f);
    }
    return {faded[0], faded[1], faded[2]};
}

void PointPainter::paint(const PointRun& points, const std::uint32_t* lights,
                         KeyBuffer& keys) const {
    const float width = static_cast<float>(keys.width());
    const float height = static_cast<float>(keys.height());
    ProjectedBatch batch;
    for (std::size_t first = 0; first < points.count; first += ProjectedBatch::kSize) {
        const std::size_t count = std::min(ProjectedBatch::kSize, points.count - first);
        m_projector.project(points, first, count, batch);
        for (std::size_t i = 0; i < count; ++i) {
            const float x = batch.x[i];
            const float y = batch.y[i];
            const float depth = batch.depth[i];
            const std::uint32_t light = lights[first + i];
            if (!(depth > 0.0f) || light == kLeftOut) {
                continue;
            }
            if (batch.pixels[i] >= kSinglePixelRadius) {
                if (!(std::abs(x) < kFarthestPixel && std::abs(y) < kFarthestPixel)) {
                    continue;
                }
                // Pixel (col, row) has its centre at (col + 0.5, row + 0.5); a disc behind
                // everything in its square is not drawn, which in a dense groom is most.
                const float cx = x - 0.5f;
                const float cy = y - 0.5f;
                const float radius = batch.pixels[i];
                const PixelArea square{std::max(0, ceilToInt(cx - radius)),
                                       std::max(0, ceilToInt(cy - radius)),
                                       std::min(keys.width() - 1, floorToInt(cx + radius)),
                                       std::min(keys.height() - 1, floorToInt(cy + radius))};
                const std::uint32_t key = KeyBuffer::key(depth, light);
                if (square.left <= square.right && square.top <= square.bottom &&
                    !keys.hides(square, key)) {
                    paintDisc(x, y, radius, square, key, keys);
                }
                continue;
            }
            // On the picture, the pixel under the centre is the truncated coordinates.
            if (x >= 0.0f && y >= 0.0f && x < width && y < height) {
                keys.keep(long(y) * keys.width() + long(x), KeyBuffer::key(depth, light));
            }
        }
    }
}

}  // namespace preview
