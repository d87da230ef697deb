/*
 * Checks TurnFrame::fromNormal. It gives the unit normal, a side equal to normal × up normalized,
 * and a forward that is up with its part along the normal removed. For normal +z and up +y that is
 * side (0,0,1)×(0,1,0) = (−1,0,0). The frame is refused when the normal or up is zero, when they
 * are parallel, or when an input is not finite.
 */
#include "nodes/common/TurnFrame.h"

#include <limits>

#include <gtest/gtest.h>

#include "ExpectNear.h"

namespace {

using kobu::TurnFrame;
using kobu_test::expectNear;

TEST(TurnFrame, SideIsNormalCrossUpAndForwardIsUpLaidIntoTheNormalPlane) {
    struct Case {
        Imath::V3f normal;
        Imath::V3f up;
    };
    // Lengths and the up vector's lean towards the normal change nothing.
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 0}}, {{0, 0, 2}, {0, 3, 3}}, {{0, 0, 0.5f}, {0, 1, -4}}};
    for (const Case& c : cases) {
        const auto frame = TurnFrame::fromNormal(c.normal, c.up);
        ASSERT_TRUE(frame);
        expectNear(frame->normal(), {0, 0, 1});
        expectNear(frame->side(), {-1, 0, 0});
        expectNear(frame->forward(), {0, 1, 0});
    }
}

TEST(TurnFrame, RefusesNormalsWithoutATurnDirection) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Imath::V3f normal;
        Imath::V3f up;
    };
    // The refused cases are up along the normal, up opposite it, a zero normal, a zero up, a NaN
    // in the normal and an infinite up.
    const Case cases[] = {
        {{0, 1, 0}, {0, 1, 0}}, {{0, -2, 0}, {0, 1, 0}},  {{0, 0, 0}, {0, 1, 0}},
        {{0, 0, 1}, {0, 0, 0}}, {{nan, 0, 1}, {0, 1, 0}}, {{0, 0, 1}, {0, inf, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(TurnFrame::fromNormal(c.normal, c.up)) << c.normal << " with up " << c.up;
    }
}

}  // namespace
