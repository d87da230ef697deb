/*
 * Tests the direction node, which turns each fibre about its root by a roll towards its side and
 * an inclination towards its up direction. Every test runs upright fibres through `shapingGraph`
 * and reads the shaped positions. They check single turns, per-vertex weights, a normal with no
 * side, per-fibre random scaling and agreement between one thread and many.
 */
#include "nodes/hxKobuDirection.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "ShapingNodeGraph.h"
#include "geo/ElementRandom.h"

namespace {

using kobu_test::expectNear;
using kobu_test::shapedPositions;
using kobu_test::shapingGraph;
using kobu_test::uprightFibres;

// This is the component of a unit vector turned 45° between two axes.
const float kHalf = std::sqrt(0.5f);

TEST(hxKobuDirection, RollAndInclinationTurnTheFibreAboutItsRoot) {
    // Normal +z and up +y: the side is −x.
    struct Case {
        const char* roll;
        const char* inclination;
        Imath::V3f direction;
    };
    // Values are quarter turns: roll 1 points the fibre along the side, −x, and −1 along +x.
    // Inclination 1 points it along up, +y, and −0.5 turns it 45° towards −y, giving (0, −kHalf,
    // kHalf).
    const Case cases[] = {{"1", "0", {-1, 0, 0}},
                          {"-1", "0", {1, 0, 0}},
                          {"0", "1", {0, 1, 0}},
                          {"0", "-0.5", {0, -kHalf, kHalf}}};
    for (const Case& c : cases) {
        const auto points = shapedPositions(
            shapingGraph("direction", {{"roll", c.roll}, {"inclination", c.inclination}}),
            {uprightFibres(1, 3)});
        ASSERT_EQ(points.size(), 3u);
        expectNear(points[0], {0, 0, 0});
        expectNear(points[1], c.direction);
        expectNear(points[2], 2.0f * c.direction);
    }
}

TEST(hxKobuDirection, EachVertexTurnsByItsOwnWeight) {
    // strandu is 0, 0.5, 1: the middle vertex turns half as far as the tip.
    auto fibres = uprightFibres(2, 3);
    // The second fibre's normal is set to −y, which is parallel to up, so no side direction exists
    // for it.
    fibres->findAttribute<Imath::V3f>("N")->writableValues()[1] = Imath::V3f(0, -1, 0);
    const auto points = shapedPositions(
        shapingGraph("direction", {{"roll", "1"}, {"weight", "$strandu"}}), {fibres});
    ASSERT_EQ(points.size(), 6u);
    // The middle vertex has weight 0.5 and turns 45°, giving (−kHalf, 0, kHalf) at distance 1. The
    // tip has weight 1 and turns fully, giving (−2, 0, 0).
    expectNear(points[1], {-kHalf, 0, kHalf});
    expectNear(points[2], {-2, 0, 0});
    // A normal along up has no side to roll towards: the fibre stays.
    expectNear(points[4], {1, 0, 1});
    expectNear(points[5], {1, 0, 2});
}

TEST(hxKobuDirection, RandomScalesEachFibreByItsOwnDraw) {
    const auto points =
        shapedPositions(shapingGraph("direction", {{"inclination", "1"}, {"random", "0.5"}}, 2),
                        {uprightFibres(3, 2)});
    ASSERT_EQ(points.size(), 6u);
    for (int f = 0; f < 3; ++f) {
        // The draw is keyed by the fibre id (100 + f). Random 0.5 scales the 90° inclination by
        // 0.5·draw + 0.5, giving between 45° and 90°.
        const double draw = HX::elementRandom(100 + f, 5).nextf();
        const double degrees = 90.0 * (0.5 * draw + 0.5);
        const double radians = degrees * M_PI / 180.0;
        expectNear(
            points[2 * f + 1] - points[2 * f],
            {0, static_cast<float>(std::sin(radians)), static_cast<float>(std::cos(radians))},
            1e-4f);
    }
}

TEST(hxKobuDirection, SameResultWithOneThread) {
    kobu_test::expectSameWithOneThread(
        shapingGraph(
            "direction",
            {{"roll", "0.3"}, {"inclination", "-0.6"}, {"random", "1"}, {"weight", "$strandu"}}, 4),
        {uprightFibres(3000, 6)});
}

}  // namespace
