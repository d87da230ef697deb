#include "preview/CloudStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "ptc/PlyPointCloudReader.h"

namespace preview {

namespace {

constexpr std::uint64_t kPointsPerTask = 1 << 16;

/// Minima and maxima are the same in any order of combination, so the reduction is exact.
struct Partial {
    std::uint64_t unusable = 0;
    Imath::Box3f bounds;
    float smallestRadius = std::numeric_limits<float>::infinity();
    float largestRadius = -std::numeric_limits<float>::infinity();

    void join(const Partial& other) {
        unusable += other.unusable;
        bounds.extendBy(other.bounds);
        smallestRadius = std::min(smallestRadius, other.smallestRadius);
        largestRadius = std::max(largestRadius, other.largestRadius);
    }
};

Partial measureRange(const ptc::PlyPointCloudReader& cloud, std::uint64_t begin, std::uint64_t end,
                     Partial partial) {
    const int x = cloud.propertyIndex("x");
    const int y = cloud.propertyIndex("y");
    const int z = cloud.propertyIndex("z");
    const int radius = cloud.propertyIndex("radius");
    for (std::uint64_t point = begin; point < end; ++point) {
        const Imath::V3f position(cloud.value(point, x), cloud.value(point, y),
                                  cloud.value(point, z));
        const float size = radius >= 0 ? cloud.value(point, radius) : 0.0f;
        if (!std::isfinite(position.x) || !std::isfinite(position.y) ||
            !std::isfinite(position.z) || !std::isfinite(size)) {
            ++partial.unusable;
            continue;
        }
        partial.bounds.extendBy(position);
        partial.smallestRadius = std::min(partial.smallestRadius, size);
        partial.largestRadius = std::max(partial.largestRadius, size);
    }
    return partial;
}

}  // namespace

CloudStatistics CloudStatistics::measure(const ptc::PlyPointCloudReader& cloud) {
    Partial total;
    cloud.visitInSlabs([&cloud, &total](std::uint64_t begin, std::uint64_t end) {
        total.join(tbb::parallel_reduce(
            tbb::blocked_range<std::uint64_t>(begin, end, kPointsPerTask), Partial(),
            [&cloud](const tbb::blocked_range<std::uint64_t>& range, Partial partial) {
                return measureRange(cloud, range.begin(), range.end(), partial);
            },
            [](Partial left, const Partial& right) {
                left.join(right);
                return left;
            }));
    });
    CloudStatistics statistics;
    statistics.points = cloud.pointCount();
    statistics.unusablePoints = total.unusable;
    statistics.bounds = total.bounds;
    if (!total.bounds.isEmpty()) {
        statistics.smallestRadius = total.smallestRadius;
        statistics.largestRadius = total.largestRadius;
    }
    return statistics;
}

}  // namespace preview
