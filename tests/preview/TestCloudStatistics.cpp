/*
 * Tests CloudStatistics::measure on PLY clouds written by writeCloud into a scratch directory and
 * read back with PlyPointCloudReader. A point whose coordinates or radius are not all finite is
 * counted as unusable and kept out of the bounds and radius range. PointExtentReference applies
 * that rule one point at a time, and the run-based result is compared against it. An empty cloud
 * must give empty bounds and a zero radius.
 */
#include "preview/CloudStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <ImathBox.h>
#include <gtest/gtest.h>

#include "PreviewTestCloud.h"
#include "ToolRunner.h"
#include "ptc/PlyPointCloudReader.h"

namespace {

/// Bounds and radius range of the usable points, one point at a time.
struct PointExtentReference {
    Imath::Box3f bounds;
    // Starting at −infinity lets the first usable radius replace it.
    float largestRadius = -std::numeric_limits<float>::infinity();

    void add(const Imath::V3f& position, float radius) {
        // Negative radii pass this check; only NaN and infinite values are left out.
        if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
            std::isfinite(radius)) {
            bounds.extendBy(position);
            largestRadius = std::max(largestRadius, radius);
        }
    }
};

TEST(CloudStatistics, BoundsAndRadiiLeaveOutNonFinitePoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Imath::V3f up(0, 1, 0);
    kobu_test::ScratchDirectory scratch("statistics");
    const std::string path = scratch.file("cloud.ply");
    // Three of the five points are unusable: NaN x, infinite radius and −infinite z. Bounds
    // therefore come from (1, −2, 3) and (−1, 4, 0) alone, giving min (−1, −2, 0), max (1, 4, 3)
    // and radii 0.25 to 0.5; the 100s and the 9 must not leak in.
    kobu_test::writeCloud(path, {{Imath::V3f(1, -2, 3), up, 0.5f},
                                 {Imath::V3f(-1, 4, 0), up, 0.25f},
                                 {Imath::V3f(nan, 0, 0), up, 9.0f},
                                 {Imath::V3f(100, 100, 100), up, infinity},
                                 {Imath::V3f(0, 0, -infinity), up, 1.0f}});
    const ptc::PlyPointCloudReader cloud(path);
    ASSERT_TRUE(cloud.isOpen()) << cloud.error();
    const auto statistics = preview::CloudStatistics::measure(cloud);
    // The point count includes the unusable points.
    EXPECT_EQ(statistics.points, 5u);
    EXPECT_EQ(statistics.unusablePoints, 3u);
    EXPECT_EQ(statistics.bounds.min, Imath::V3f(-1, -2, 0));
    EXPECT_EQ(statistics.bounds.max, Imath::V3f(1, 4, 3));
    EXPECT_EQ(statistics.smallestRadius, 0.25f);
    EXPECT_EQ(statistics.largestRadius, 0.5f);
}

// Clouds are measured in runs of points; runs with an unusable value, a negative radius or a
// partial length must give what measuring point by point gives.
TEST(CloudStatistics, ManyRunsMeasureAsPointByPoint) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<kobu_test::CloudPoint> points;
    for (int i = 0; i < 700; ++i) {
        const float t = static_cast<float>(i);
        // Positions swing with sin and cos, so the extremes come from points scattered through the
        // cloud, and radii cycle through 37 values upward from 0.1.
        points.push_back({Imath::V3f(std::sin(t) * t, std::cos(t * 0.7f) * 3.0f, 0.01f * t - 2.0f),
                          Imath::V3f(0, 1, 0), 0.1f + 0.001f * static_cast<float>(i % 37)});
    }
    points[300].position.y = nan;                   // inside the second run
    points[301].position = Imath::V3f(1e6f, 0, 0);  // beside it, usable and the largest x
    points[650].radius = -0.5f;                     // a negative radius is measured, not left out
    points[699].position.z = 50.0f;                 // the last point of a partial run

    // The reference sees the same edited points, so any difference can only come from measuring
    // run by run.
    PointExtentReference expected;
    for (const auto& point : points) {
        expected.add(point.position, point.radius);
    }
    kobu_test::ScratchDirectory scratch("statistics");
    const std::string path = scratch.file("runs.ply");
    kobu_test::writeCloud(path, points);
    const ptc::PlyPointCloudReader cloud(path);
    ASSERT_TRUE(cloud.isOpen()) << cloud.error();
    const auto statistics = preview::CloudStatistics::measure(cloud);
    // Only point 300 is unusable; the negative radius at 650 still counts as usable.
    EXPECT_EQ(statistics.unusablePoints, 1u);
    EXPECT_EQ(statistics.bounds.min, expected.bounds.min);
    EXPECT_EQ(statistics.bounds.max, expected.bounds.max);
    // These two checks show that the planted extremes, one beside the NaN and one at the very end
    // of the cloud, were kept.
    EXPECT_EQ(statistics.bounds.max.x, 1e6f);
    EXPECT_EQ(statistics.bounds.max.z, 50.0f);
    EXPECT_EQ(statistics.smallestRadius, -0.5f);
    EXPECT_EQ(statistics.largestRadius, expected.largestRadius);
}

TEST(CloudStatistics, CloudWithoutUsablePointsHasEmptyBounds) {
    kobu_test::ScratchDirectory scratch("statistics");
    const std::string path = scratch.file("empty.ply");
    kobu_test::writeCloud(path, {});
    const ptc::PlyPointCloudReader cloud(path);
    ASSERT_TRUE(cloud.isOpen()) << cloud.error();
    const auto statistics = preview::CloudStatistics::measure(cloud);
    EXPECT_EQ(statistics.points, 0u);
    EXPECT_TRUE(statistics.bounds.isEmpty());
    // With no usable point, measure reports a largest radius of 0, not the −infinity a
    // point-by-point start would keep.
    EXPECT_EQ(statistics.largestRadius, 0.0f);
}

}  // namespace
