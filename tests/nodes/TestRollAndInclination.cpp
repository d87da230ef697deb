/*
 * Checks RollAndInclination. plan takes a normal, an up vector, a roll and an inclination, and
 * gives nothing when there is no direction to turn towards. apply then turns each vertex after the
 * root about the root, scaled by a per-vertex weight. strength mixes a random draw into the weight
 * only when the random share is non-zero. In the test fibres the side is −x, the direction a roll
 * of 1 reaches, and +y is the direction an inclination of 1 reaches.
 */
#include "nodes/direction/RollAndInclination.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"

namespace {

using kobu::direction::RollAndInclination;
using kobu_test::expectNear;

const float kHalf = std::sqrt(0.5f);

/// Turns a fibre standing on the normal +z (up +y, so the side is −x) by constant weight 1.
std::vector<Imath::V3f> turned(float roll, float inclination) {
    std::vector<Imath::V3f> points{{1, 1, 0}, {1, 1, 1}, {1, 1, 2}};
    const auto plan = RollAndInclination::plan({0, 0, 1}, {0, 1, 0}, roll, inclination);
    EXPECT_TRUE(plan);
    // The weight callback receives the vertex index; here every vertex gets the full turn.
    plan->apply(points.data(), points.size(), [](std::size_t) { return 1.0f; });
    return points;
}

TEST(RollAndInclination, TurnsTheFibreRigidlyAboutItsRoot) {
    struct Case {
        float roll, inclination;
        Imath::V3f direction;
    };
    // Roll 0.5 gives 45 degrees, so an amount of 1 is a quarter turn.
    const Case cases[] = {
        {1, 0, {-1, 0, 0}},
        {-1, 0, {1, 0, 0}},
        {0, 1, {0, 1, 0}},
        {0, -1, {0, -1, 0}},
        {0.5f, 0, {-kHalf, 0, kHalf}},
        // Inclination first: the fibre rises to +y, and the roll about that axis keeps it there.
        {1, 1, {0, 1, 0}},
        {0, 0, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const auto points = turned(c.roll, c.inclination);
        expectNear(points[0], {1, 1, 0});
        expectNear(points[1], Imath::V3f(1, 1, 0) + c.direction);
        expectNear(points[2], Imath::V3f(1, 1, 0) + 2.0f * c.direction);
    }
}

TEST(RollAndInclination, EachVertexTurnsByItsOwnWeight) {
    std::vector<Imath::V3f> points{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}};
    const float weights[] = {9.0f, 1.0f, 0.5f, 0.0f};
    std::vector<std::size_t> asked;
    RollAndInclination::plan({0, 0, 1}, {0, 1, 0}, 1.0f, 0.0f)
        ->apply(points.data(), points.size(), [&](std::size_t j) {
            asked.push_back(j);
            return weights[j];
        });
    // The root is never asked for a weight, so its 9 goes unused and the root stays fixed.
    EXPECT_EQ(asked, (std::vector<std::size_t>{1, 2, 3}));
    expectNear(points[0], {0, 0, 0});
    expectNear(points[1], {-1, 0, 0});
    // Weight 0.5 turns vertex 2 by 45 degrees from (0,0,2). Each vertex turns its own offset from
    // the root, not the turned segment before it.
    expectNear(points[2], {-2 * kHalf, 0, 2 * kHalf});
    expectNear(points[3], {0, 0, 3});
}

TEST(RollAndInclination, StrengthDrawsOnlyWithARandomShare) {
    Imath::Rand32 reference(7);
    const float draw = reference.nextf();
    struct Case {
        float random, expected;
    };
    // The cases fit random·draw + (1 − random): share 1 gives the draw itself, and share 0.5 gives
    // 0.5·draw + 0.5.
    const Case cases[] = {{1.0f, draw}, {0.5f, 0.5f * draw + 0.5f}};
    for (const Case& c : cases) {
        Imath::Rand32 stream(7);
        EXPECT_FLOAT_EQ(RollAndInclination::strength(c.random, stream), c.expected);
    }
    Imath::Rand32 untouched(7);
    // With no random share the strength is exactly 1 and nothing is drawn, so the stream's next
    // value is still the first draw.
    EXPECT_EQ(RollAndInclination::strength(0.0f, untouched), 1.0f);
    EXPECT_EQ(untouched.nextf(), draw);
}

TEST(RollAndInclination, NoPlanWithoutADirectionToTurnTowards) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The plan is refused for a normal parallel to up, for a zero normal, and for a NaN roll or
    // inclination.
    EXPECT_FALSE(RollAndInclination::plan({0, 2, 0}, {0, 1, 0}, 1, 0));
    EXPECT_FALSE(RollAndInclination::plan({0, 0, 0}, {0, 1, 0}, 1, 0));
    EXPECT_FALSE(RollAndInclination::plan({0, 0, 1}, {0, 1, 0}, nan, 0));
    EXPECT_FALSE(RollAndInclination::plan({0, 0, 1}, {0, 1, 0}, 0, nan));
}

}  // namespace
