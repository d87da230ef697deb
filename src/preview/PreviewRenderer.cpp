#include "preview/PreviewRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "preview/PreviewCamera.h"
#include "preview/PreviewCaption.h"
#include "ptc/PlyPointCloudReader.h"

namespace preview {

namespace {

constexpr std::uint64_t kEmptyCell = ~std::uint64_t(0);
constexpr std::uint64_t kPointsPerTask = 1 << 14;
constexpr float kBaseColour[3] = {0.86f, 0.76f, 0.62f};
constexpr float kAmbient = 0.25f;
/// How far the farthest points fade towards the background.
constexpr float kDepthFade = 0.55f;
/// Below this radius a disc is the one pixel under its centre.
constexpr float kSinglePixelRadius = 0.75f;
/// Framed points land on the picture; this only keeps rounding far from integer overflow.
constexpr float kFarthestPixel = 1e6f;

/// A depth buffer whose cells keep the smallest key drawn into them: depth in the high half
/// (a positive float's bits order like the float) and the colour in the low bits, so equal
/// depths resolve by colour and the result never depends on the drawing order.
class KeyBuffer {
public:
    KeyBuffer(int width, int height)
        : m_width(width), m_height(height), m_cells(static_cast<std::size_t>(width) * height) {
        for (auto& cell : m_cells) {
            cell.store(kEmptyCell, std::memory_order_relaxed);
        }
    }

    static std::uint64_t key(float depth, Rgb colour) {
        std::uint32_t depthBits;
        std::memcpy(&depthBits, &depth, sizeof(depthBits));
        return (std::uint64_t(depthBits) << 32) | (std::uint64_t(colour.r) << 16) |
               (std::uint64_t(colour.g) << 8) | colour.b;
    }

    /// Whether pixel (x, y) is off the picture or already holds something nearer than `depth`:
    /// then a point covering only that pixel need not be shaded at all.
    bool hides(int x, int y, float depth) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
            return true;
        }
        const std::uint64_t current =
            m_cells[static_cast<std::size_t>(y) * m_width + x].load(std::memory_order_relaxed);
        return current < key(depth, Rgb{});
    }

    void keep(int x, int y, std::uint64_t key) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
            return;
        }
        std::atomic<std::uint64_t>& cell = m_cells[static_cast<std::size_t>(y) * m_width + x];
        std::uint64_t current = cell.load(std::memory_order_relaxed);
        while (key < current &&
               !cell.compare_exchange_weak(current, key, std::memory_order_relaxed)) {
        }
    }

    /// The colour kept at a pixel, or `background` where nothing was drawn.
    Rgb colour(int x, int y, Rgb background) const {
        const std::uint64_t key =
            m_cells[static_cast<std::size_t>(y) * m_width + x].load(std::memory_order_relaxed);
        if (key == kEmptyCell) {
            return background;
        }
        return {std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key)};
    }

private:
    int m_width;
    int m_height;
    std::vector<std::atomic<std::uint64_t>> m_cells;
};

/// The columns of the cloud the picture is drawn from; -1 for those it lacks.
struct Columns {
    int x, y, z, nx, ny, nz, radius;

    explicit Columns(const ptc::PlyPointCloudReader& cloud)
        : x(cloud.propertyIndex("x")),
          y(cloud.propertyIndex("y")),
          z(cloud.propertyIndex("z")),
          nx(cloud.propertyIndex("nx")),
          ny(cloud.propertyIndex("ny")),
          nz(cloud.propertyIndex("nz")),
          radius(cloud.propertyIndex("radius")) {}
};

/// Projects, shades and draws points into a key buffer; safe to run on many threads at once.
class PointPainter {
public:
    PointPainter(const ptc::PlyPointCloudReader& cloud, const PreviewCamera& camera,
                 KeyBuffer& keys)
        : m_cloud(cloud), m_columns(cloud), m_camera(camera), m_keys(keys) {
        m_light =
            (-0.45f * camera.right() + 0.65f * camera.up() - 0.6f * camera.forward()).normalized();
    }

    void paint(std::uint64_t begin, std::uint64_t end) const {
        for (std::uint64_t point = begin; point < end; ++point) {
            paintPoint(point);
        }
    }

private:
    float value(std::uint64_t point, int index, float fallback) const {
        return index >= 0 ? m_cloud.value(point, index) : fallback;
    }

    void paintPoint(std::uint64_t point) const {
        const Imath::V3f position(m_cloud.value(point, m_columns.x),
                                  m_cloud.value(point, m_columns.y),
                                  m_cloud.value(point, m_columns.z));
        const float radius = value(point, m_columns.radius, 0.0f);
        float x, y, depth;
        // The bounds left out the same points, so the camera frames exactly what is drawn.
        if (!std::isfinite(radius) || !m_camera.project(position, x, y, depth) ||
            !(std::abs(x) < kFarthestPixel && std::abs(y) < kFarthestPixel)) {
            return;
        }
        const float pixels = std::min(std::max(radius, 0.0f) * m_camera.pixelsPerUnit(depth),
                                      PreviewRenderer::kLargestDiscPixels);
        // Most points of a dense groom are hidden: skip their shading, the costly part.
        const int column = static_cast<int>(std::floor(x));
        const int row = static_cast<int>(std::floor(y));
        const bool hidden =
            pixels < kSinglePixelRadius
                ? m_keys.hides(column, row, depth)
                : !forEachDiscCell(x, y, pixels, [this, depth](int col, int cellRow) {
                      return !m_keys.hides(col, cellRow, depth);
                  });
        if (hidden) {
            return;
        }
        const Imath::V3f normal(value(point, m_columns.nx, 0.0f), value(point, m_columns.ny, 0.0f),
                                value(point, m_columns.nz, 0.0f));
        const std::uint64_t key = KeyBuffer::key(depth, shade(normal, depth));
        if (pixels < kSinglePixelRadius) {
            m_keys.keep(column, row, key);
        } else {
            drawDisc(x, y, pixels, key);
        }
    }

    Rgb shade(const Imath::V3f& normal, float depth) const {
        const float length = normal.length();
        // Fibres are seen from both sides; a point without a usable normal is lit head-on.
        const float facing =
            length > 0.0f && std::isfinite(length) ? std::abs(normal.dot(m_light)) / length : 1.0f;
        const float light = kAmbient + (1.0f - kAmbient) * facing;
        const float span = m_camera.farDepth() - m_camera.nearDepth();
        const float fade =
            kDepthFade * std::clamp((depth - m_camera.nearDepth()) / span, 0.0f, 1.0f);
        const std::uint8_t background[3] = {PreviewRenderer::kBackground.r,
                                            PreviewRenderer::kBackground.g,
                                            PreviewRenderer::kBackground.b};
        std::uint8_t channels[3];
        for (int c = 0; c < 3; ++c) {
            const float lit = 255.0f * kBaseColour[c] * light;
            channels[c] = static_cast<std::uint8_t>(
                std::clamp(lit + fade * (background[c] - lit), 0.0f, 255.0f) + 0.5f);
        }
        return {channels[0], channels[1], channels[2]};
    }

    void drawDisc(float x, float y, float radius, std::uint64_t key) const {
        forEachDiscCell(x, y, radius, [this, key](int col, int row) {
            m_keys.keep(col, row, key);
            return false;
        });
    }

    /// Calls `visit(column, row)` for the pixels whose centres lie in the disc, until it
    /// returns true; false when it never did. A disc whose every pixel already holds something
    /// nearer is skipped before it is shaded: pixels only ever get nearer, so it stays hidden.
    template <typename Visit>
    static bool forEachDiscCell(float x, float y, float radius, const Visit& visit) {
        const int left = static_cast<int>(std::floor(x - radius));
        const int right = static_cast<int>(std::ceil(x + radius));
        const int top = static_cast<int>(std::floor(y - radius));
        const int bottom = static_cast<int>(std::ceil(y + radius));
        for (int row = top; row <= bottom; ++row) {
            const float dy = static_cast<float>(row) + 0.5f - y;
            for (int col = left; col <= right; ++col) {
                const float dx = static_cast<float>(col) + 0.5f - x;
                if (dx * dx + dy * dy <= radius * radius && visit(col, row)) {
                    return true;
                }
            }
        }
        return false;
    }

    const ptc::PlyPointCloudReader& m_cloud;
    Columns m_columns;
    const PreviewCamera& m_camera;
    KeyBuffer& m_keys;
    Imath::V3f m_light;
};

}  // namespace

PreviewImage PreviewRenderer::render(const ptc::PlyPointCloudReader& cloud,
                                     const CloudStatistics& statistics,
                                     const std::string& caption) const {
    const PreviewCamera camera(statistics.bounds, statistics.largestRadius, m_view);
    KeyBuffer keys(m_view.width, m_view.height);
    if (!statistics.bounds.isEmpty()) {
        const PointPainter painter(cloud, camera, keys);
        cloud.visitInSlabs([&painter](std::uint64_t begin, std::uint64_t end) {
            tbb::parallel_for(tbb::blocked_range<std::uint64_t>(begin, end, kPointsPerTask),
                              [&painter](const tbb::blocked_range<std::uint64_t>& range) {
                                  painter.paint(range.begin(), range.end());
                              });
        });
    }
    PreviewImage image(m_view.width, m_view.height, kBackground);
    for (int y = 0; y < m_view.height; ++y) {
        for (int x = 0; x < m_view.width; ++x) {
            image.setPixel(x, y, keys.colour(x, y, kBackground));
        }
    }
    PreviewCaption(caption).draw(image, kCaptionColour, kCaptionShadow);
    return image;
}

}  // namespace preview
