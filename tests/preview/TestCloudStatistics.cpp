#include "preview/CloudStatistics.h"

#include <limits>

#include <gtest/gtest.h>

#include "PreviewTestCloud.h"
#include "ToolRunner.h"
#include "ptc/PlyPointCloudReader.h"

namespace {

TEST(CloudStatistics, BoundsAndRadiiLeaveOutNonFinitePoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Imath::V3f up(0, 1, 0);
    kobu_test::ScratchDirectory scratch("statistics");
    const std::string path = scratch.file("cloud.ply");
    kobu_test::writeCloud(path, {{Imath::V3f(1, -2, 3), up, 0.5f},
                                 {Imath::V3f(-1, 4, 0), up, 0.25f},
                                 {Imath::V3f(nan, 0, 0), up, 9.0f},
                                 {Imath::V3f(100, 100, 100), up, infinity},
                                 {Imath::V3f(0, 0, -infinity), up, 1.0f}});
    const ptc::PlyPointCloudReader cloud(path);
    ASSERT_TRUE(cloud.isOpen()) << cloud.error();
    const auto statistics = preview::CloudStatistics::measure(cloud);
    EXPECT_EQ(statistics.points, 5u);
    EXPECT_EQ(statistics.unusablePoints, 3u);
    EXPECT_EQ(statistics.bounds.min, Imath::V3f(-1, -2, 0));
    EXPECT_EQ(statistics.bounds.max, Imath::V3f(1, 4, 3));
    EXPECT_EQ(statistics.smallestRadius, 0.25f);
    EXPECT_EQ(statistics.largestRadius, 0.5f);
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
    EXPECT_EQ(statistics.largestRadius, 0.0f);
}

}  // namespace
