/*
 * Renders a preview from a given drawing function or straight from a PLY cloud. For a cloud, each
 * slab the reader visits is split into parallel tasks of 16384 points; each task gathers up to 64
 * points with finite radii, their radii and lights, and paints them into its thread's key buffer.
 * A drawing that cannot be framed skips painting and gives the background with the caption.
 */
#include "preview/PreviewRenderer.h"

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "preview/PointProjector.h"
#include "preview/PointRun.h"
#include "ptc/PlyPointCloudReader.h"

namespace preview {

namespace {

constexpr std::uint64_t kPointsPerTask = 1 << 14;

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

void drawCloudRange(const ptc::PlyPointCloudReader& cloud, const Columns& columns,
                    std::uint64_t begin, std::uint64_t end, const PointPainter& painter,
                    KeyBuffer& keys) {
    // A missing optional column reads as 0: without a radius column every point has radius 0, and
    // missing normals give a zero normal.
    const auto value = [&cloud](std::uint64_t point, int index) {
        return index >= 0 ? cloud.value(point, index) : 0.0f;
    };
    // Points are gathered into runs, which the painter projects four at a time.
    constexpr std::size_t kRun = ProjectedBatch::kSize;
    Imath::V3f positions[kRun];
    float radii[kRun];
    std::uint32_t lights[kRun];
    std::size_t gathered = 0;
    const auto paintGathered = [&] {
        // The radii serve as widths with a scale of 1, so point i gets radii[i] as its radius.
        painter.paint(PointRun{positions, radii, 1.0f, 0.0f, gathered}, lights, keys);
        gathered = 0;
    };
    for (std::uint64_t point = begin; point < end; ++point) {
        const float radius = value(point, columns.radius);
        // The statistics left out the same points, so the camera frames exactly what is drawn.
        if (!std::isfinite(radius)) {
            continue;
        }
        positions[gathered] =
            Imath::V3f(cloud.value(point, columns.x), cloud.value(point, columns.y),
                       cloud.value(point, columns.z));
        // A negative radius is drawn as radius 0 rather than left out; under 0.75 pixels a disc is
        // the single pixel under its centre.
        radii[gathered] = std::max(radius, 0.0f);
        lights[gathered] = painter.light(Imath::V3f(
            value(point, columns.nx), value(point, columns.ny), value(point, columns.nz)));
        if (++gathered == kRun) {
            paintGathered();
        }
    }
    // Paints the last partial run, which the loop never reached 64.
    if (gathered > 0) {
        paintGathered();
    }
}

}  // namespace

PreviewImage PreviewRenderer::render(const CloudStatistics& statistics, const std::string& caption,
                                     const DrawPoints& draw) const {
    PreviewDrawing drawing(m_view, statistics);
    // Without framing there is nothing to paint, so the picture is the background and caption
    // alone.
    if (drawing.framed()) {
        draw(drawing.painter(), drawing.canvas());
    }
    return drawing.finish(caption);
}

PreviewImage PreviewRenderer::render(const ptc::PlyPointCloudReader& cloud,
                                     const CloudStatistics& statistics,
                                     const std::string& caption) const {
    const Columns columns(cloud);
    return render(statistics, caption, [&](const PointPainter& painter, PreviewCanvas& canvas) {
        cloud.visitInSlabs([&](std::uint64_t begin, std::uint64_t end) {
            tbb::parallel_for(tbb::blocked_range<std::uint64_t>(begin, end, kPointsPerTask),
                              [&](const tbb::blocked_range<std::uint64_t>& range) {
                                  // canvas.local() is looked up inside each task, so the buffer
                                  // belongs to the thread running it.
                                  drawCloudRange(cloud, columns, range.begin(), range.end(),
                                                 painter, canvas.local());
                              });
        });
    });
}

}  // namespace preview
