#pragma once

#include <cstdint>

#include <ImathBox.h>

namespace ptc {
class PlyPointCloudReader;
}

namespace preview {

/// What a point cloud holds at a glance: how many points, where they are and how large.
///
/// A point whose position or radius is not finite is counted in `unusablePoints` and left
/// out of everything else, so one bad point cannot stretch the bounds to infinity.
struct CloudStatistics {
    std::uint64_t points = 0;
    std::uint64_t unusablePoints = 0;
    /// The positions of the usable points; empty when there are none.
    Imath::Box3f bounds;
    /// The radius range of the usable points; both 0 when the cloud has no "radius".
    float smallestRadius = 0.0f;
    float largestRadius = 0.0f;

    /// Reads every point of `cloud`, in parallel; the result does not depend on the threads.
    static CloudStatistics measure(const ptc::PlyPointCloudReader& cloud);
};

}  // namespace preview
