#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include <ImathBox.h>
#include <ImathVec.h>

#include "preview/CloudStatistics.h"
#include "preview/PointRun.h"

namespace preview {

/// How many usable points there are, where they lie and how large they are, gathered in any
/// order: minima and maxima combine the same whichever way, so a parallel reduction is exact.
struct PointExtent {
    std::uint64_t points = 0;
    Imath::Box3f bounds;
    float smallestRadius = std::numeric_limits<float>::infinity();
    float largestRadius = -std::numeric_limits<float>::infinity();

    /// Takes in a point without a branch, so that a run of points costs a few instructions each.
    void add(const Imath::V3f& position, float radius) {
        ++points;
        for (int c = 0; c < 3; ++c) {
            bounds.min[c] = std::min(bounds.min[c], position[c]);
            bounds.max[c] = std::max(bounds.max[c], position[c]);
        }
        smallestRadius = std::min(smallestRadius, radius);
        largestRadius = std::max(largestRadius, radius);
    }
    /// Adds every point of `run` and returns true when all are usable (positions and radii
    /// finite, no radius negative); otherwise adds nothing and returns false. Costs a few
    /// instructions per point, four points at a time where the processor can.
    bool addWhole(const PointRun& run);

    void join(const PointExtent& other) {
        points += other.points;
        bounds.extendBy(other.bounds);
        smallestRadius = std::min(smallestRadius, other.smallestRadius);
        largestRadius = std::max(largestRadius, other.largestRadius);
    }

    /// Sets the bounds and the radius range of `statistics` (both radii 0 without points).
    void describe(CloudStatistics& statistics) const {
        statistics.bounds = bounds;
        if (!bounds.isEmpty()) {
            statistics.smallestRadius = smallestRadius;
            statistics.largestRadius = largestRadius;
        }
    }
};

}  // namespace preview
