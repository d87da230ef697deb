#include "preview/CloudStatistics.h"

#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "preview/PointExtent.h"
#include "ptc/PlyPointCloudReader.h"

namespace preview {

namespace {

constexpr std::uint64_t kPointsPerTask = 1 << 16;

PointExtent measureRange(const ptc::PlyPointCloudReader& cloud, std::uint64_t begin,
                         std::uint64_t end, PointExtent extent) {
    const int x = cloud.propertyIndex("x");
    const int y = cloud.propertyIndex("y");
    const int z = cloud.propertyIndex("z");
    const int radius = cloud.propertyIndex("radius");
    for (std::uint64_t point = begin; point < end; ++point) {
        const Imath::V3f position(cloud.value(point, x), cloud.value(point, y),
                                  cloud.value(point, z));
        const float size = radius >= 0 ? cloud.value(point, radius) : 0.0f;
        if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
            std::isfinite(size)) {
            extent.add(position, size);
        }
    }
    return extent;
}

}  // namespace

CloudStatistics CloudStatistics::measure(const ptc::PlyPointCloudReader& cloud) {
    PointExtent total;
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
    statistics.unusablePoints = statistics.points - total.points;
    total.describe(statistics);
    return statistics;
}

}  // namespace preview
