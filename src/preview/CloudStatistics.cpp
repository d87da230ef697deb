/*
 * Measures a PLY cloud's point count, bounds and radius range in parallel. Slabs from the reader
 * are each split into TBB tasks, each task reads its points in runs, and the partial PointExtents
 * combine by minima and maxima, so the split does not change the result. Points that were not
 * counted are reported as unusable.
 */
#include "preview/CloudStatistics.h"

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "preview/PointExtent.h"
#include "ptc/PlyPointCloudReader.h"

namespace preview {

namespace {

// Grain of the parallel split: a task is not split below 65,536 points.
constexpr std::uint64_t kPointsPerTask = 1 << 16;

/// Points are read in runs, and a run whose values are all usable is measured four points at a
/// time; one holding an unusable value is measured point by point, leaving that value out.
constexpr std::size_t kRun = 256;

PointExtent measureRange(const ptc::PlyPointCloudReader& cloud, std::uint64_t begin,
                         std::uint64_t end, PointExtent extent) {
    // Looked up once per task range; a cloud without "radius" gives a negative index, and every
    // size is then 0.
    const int x = cloud.propertyIndex("x");
    const int y = cloud.propertyIndex("y");
    const int z = cloud.propertyIndex("z");
    const int radius = cloud.propertyIndex("radius");
    Imath::V3f positions[kRun];
    float sizes[kRun];
    for (std::uint64_t first = begin; first < end; first += kRun) {
        // The last run of a range is shorter: a range of 600 points reads runs of 256, 256 and 88.
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kRun, end - first));
        for (std::size_t i = 0; i < count; ++i) {
            positions[i] = Imath::V3f(cloud.value(first + i, x), cloud.value(first + i, y),
                                      cloud.value(first + i, z));
            sizes[i] = radius >= 0 ? cloud.value(first + i, radius) : 0.0f;
        }
        // The sizes are the run's widths at scale 1; when the run is rejected, nothing of it was
        // added, so the slow loop below adds it afresh.
        if (extent.addWhole(PointRun{positions, sizes, 1.0f, 0.0f, count})) {
            continue;
        }
        // Only points with finite coordinates and a finite radius are added here.
        for (std::size_t i = 0; i < count; ++i) {
            const Imath::V3f& position = positions[i];
            if (std::isfinite(position.x) && std::isfinite(position.y) &&
                std::isfinite(position.z) && std::isfinite(sizes[i])) {
                extent.add(position, sizes[i]);
            }
        }
    }
    return extent;
}

}  // namespace

CloudStatistics CloudStatistics::measure(const ptc::PlyPointCloudReader& cloud) {
    PointExtent total;
    // Each slab is reduced in parallel, and the slab's extent is joined into the total.
    cloud.visitInSlabs([&cloud, &total](std::uint64_t begin, std::uint64_t end) {
        total.join(tbb::parallel_reduce(
            tbb::blocked_range<std::uint64_t>(begin, end, kPointsPerTask), PointExtent(),
            [&cloud](const tbb::blocked_range<std::uint64_t>& range, PointExtent extent) {
                return measureRange(cloud, range.begin(), range.end(), extent);
            },
            [](PointExtent left, const PointExtent& right) {
                left.join(right);
                return left;
            }));
    });
    CloudStatistics statistics;
    statistics.points = cloud.pointCount();
    // Every point not added to the extent counts as unusable.
    statistics.unusablePoints = statistics.points - total.points;
    // Without any usable point, the radii stay 0.
    total.describe(statistics);
    return statistics;
}

}  // namespace preview
