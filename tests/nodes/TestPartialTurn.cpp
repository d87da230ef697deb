/*
 * Checks PartialTurn, the rotation taking one direction onto another, scaled to any fraction of
 * its angle. The turn can be applied to vectors or about a pivot, and becomes no turn for parallel
 * or zero vectors.
 */
#include "nodes/common/PartialTurn.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ExpectNear.h"

namespace {

using kobu::PartialTurn;
using kobu_test::expectNear;

const float kHalf = std::sqrt(0.5f);

TEST(PartialTurn, FractionsOfAQuarterTurn) {
    // Only directions count: +z onto +x is a quarter turn about +y whatever the lengths. Fraction
    // 2 doubles it into a half turn, taking +z to −z.
    const PartialTurn turn({0, 0, 2}, {3, 0, 0});
    EXPECT_NEAR(turn.halfAngle(), M_PI / 4, 1e-6);
    expectNear(turn.axis(), {0, 1, 0});
    struct Case {
        float fraction;
        Imath::V3f expected;
    };
    const Case cases[] = {{1, {1, 0, 0}},
                          {0.5f, {kHalf, 0, kHalf}},
                          {-1, {-1, 0, 0}},
                          {0, {0, 0, 1}},
                          {2, {0, 0, -1}}};
    for (const Case& c : cases) {
        expectNear(turn.at(c.fraction).rotateVector({0, 0, 1}), c.expected);
    }
}

TEST(PartialTurn, TurnsAboutAPivot) {
    const PartialTurn turn({0, 0, 1}, {0, 1, 0});
    // The point lies 2 above the pivot along z; turning z onto y puts it 2 along y, at (1, 3, 1).
    expectNear(turn.turnAbout({1, 1, 1}, {1, 1, 3}, 1), {1, 3, 1});
}

TEST(PartialTurn, NoTurnOntoItselfOrFromZero) {
    for (const PartialTurn& turn :
         {PartialTurn({0, 0, 1}, {0, 0, 5}), PartialTurn({0, 0, 0}, {1, 0, 0}),
          PartialTurn({1, 0, 0}, {0, 0, 0})}) {
        EXPECT_EQ(turn.halfAngle(), 0.0f);
        EXPECT_EQ(turn.at(0.7f).rotateVector({1, 2, 3}), Imath::V3f(1, 2, 3));
    }
}

}  // namespace
