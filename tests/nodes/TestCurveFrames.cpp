#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "nodes/common/CurveFrames.h"

using kobu::CurveFrames;
using kobu_test::expectNear;

namespace {

std::vector<Imath::V3f> quarterCircle(int points) {
    std::vector<Imath::V3f> circle;
    for (int k = 0; k < points; ++k) {
        const double angle = M_PI / 2.0 * k / (points - 1);
        circle.emplace_back(static_cast<float>(std::cos(angle)),
                            static_cast<float>(std::sin(angle)), 0.0f);
    }
    return circle;
}

}  // namespace

TEST(CurveFrames, StraightCurveKeepsUpAcrossItsNormal) {
    const std::vector<Imath::V3f> line = {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}};
    CurveFrames frames;
    ASSERT_TRUE(frames.build(line.data(), line.size(), Imath::V3f(0, 0, 1)));
    for (const float s : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f}) {
        expectNear(frames.tangentAt(s), Imath::V3f(1, 0, 0));
        expectNear(frames.normalAt(s), Imath::V3f(0, 1, 0));
        // Points lie at their arc length, and run on straight past either end.
        expectNear(frames.pointAt(s), Imath::V3f(s, 0, 0));
    }
    EXPECT_FLOAT_EQ(frames.length(), 1.0f);
}

// Transport turns the normal with the tangent and nothing else: along a quarter circle in the
// plane across the fibre's normal it stays in that plane, across the curve, and on the side
// it started (up made perpendicular to the first tangent points away from the centre).
TEST(CurveFrames, TransportFollowsACurveWithoutTwisting) {
    const std::vector<Imath::V3f> circle = quarterCircle(17);
    CurveFrames frames;
    ASSERT_TRUE(frames.build(circle.data(), circle.size(), Imath::V3f(0, 0, 1)));
    float s = 0.0f;
    for (std::size_t k = 0; k < circle.size(); ++k) {
        if (k > 0) {
            s += (circle[k] - circle[k - 1]).length();
        }
        const Imath::V3f normal = frames.normalAt(s);
        EXPECT_NEAR(normal.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(normal ^ frames.tangentAt(s), 0.0f, 1e-5f) << "point " << k;
        EXPECT_NEAR(normal.z, 0.0f, 1e-6f);
        EXPECT_GT(normal ^ circle[k], 0.99f) << "point " << k;
    }
}

TEST(CurveFrames, DegenerateCurves) {
    CurveFrames frames;
    EXPECT_FALSE(frames.build(nullptr, 0, Imath::V3f(0, 0, 1)));
    expectNear(frames.normalAt(0.5f), Imath::V3f(0.0f));

    // A single point grows along the fibre's normal; up is made perpendicular to it.
    const Imath::V3f point(2, 3, 4);
    ASSERT_TRUE(frames.build(&point, 1, Imath::V3f(1, 1, 0)));
    expectNear(frames.tangentAt(0.0f), Imath::V3f(1, 1, 0));
    expectNear(frames.normalAt(7.0f), Imath::V3f(-1, 1, 0).normalized());

    // Straight up from a level surface: neither up nor the chord lies across the curve, and
    // the frame starts from the world axis least aligned with it instead of vanishing.
    const std::vector<Imath::V3f> upright = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
    ASSERT_TRUE(frames.build(upright.data(), upright.size(), Imath::V3f(0, 1, 0)));
    expectNear(frames.normalAt(1.0f), Imath::V3f(1, 0, 0));
}
