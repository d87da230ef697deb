/*
 * Checks that FibrePoseFrame::enter rotates points about their root and adds the offset, and that
 * leave maps them back without writing the root slot of its output.
 */
#include "nodes/common/FibrePoseFrame.h"

#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"

namespace {

using Imath::V3f;

TEST(FibrePoseFrame, EntersAboutTheRootAndLeavesWithTheRootUntouched) {
    // A quarter turn about z for row vectors (x → y) and an offset.
    const kobu::FibrePoseFrame pose(Imath::M33f(0, 1, 0, -1, 0, 0, 0, 0, 1), V3f(1, 2, 3));
    const std::vector<V3f> points = {V3f(1.0f, 0.0f, 0.0f), V3f(2.0f, 0.0f, 0.0f),
                                     V3f(2.0f, 1.0f, 0.5f)};
    std::vector<V3f> posed(points.size());
    pose.enter(points.data(), points.size(), posed.data());
    // The root maps only by the offset, (1, 0, 0) + (1, 2, 3), while (2, 0, 0) lies at (1, 0, 0)
    // from the root, which turns to (0, 1, 0), giving (2, 3, 3).
    kobu_test::expectNear(posed[0], V3f(2.0f, 2.0f, 3.0f));
    kobu_test::expectNear(posed[1], V3f(2.0f, 3.0f, 3.0f));
    kobu_test::expectNear(posed[2], V3f(1.0f, 3.0f, 3.5f));

    // The −7 marker shows whether leave wrote vertex 0.
    std::vector<V3f> back = {V3f(-7.0f), V3f(0.0f), V3f(0.0f)};
    pose.leave(posed.data(), posed.size(), back.data());
    EXPECT_EQ(back[0], V3f(-7.0f)) << "the root is the caller's";
    kobu_test::expectNear(back[1], points[1]);
    kobu_test::expectNear(back[2], points[2]);
}

}  // namespace
