/*
 * Tests the displacement node, which moves each exported vertex by amount × unit direction. The
 * tests cover fibres with and without a pose, per-vertex amounts that also change the stored
 * length, particles moved along their normals, restriction to a group, and agreement between one
 * thread and many. Expected points are the exported ones, so a fibre's pose rotates the move and
 * adds its offset.
 */
#include "nodes/hxKobuDisplacement.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "GeometryBuilders.h"
#include "ShapingNodeGraph.h"

namespace {

using kobu_test::evaluateGraph;
using kobu_test::expectNear;
using kobu_test::makeNodeGraph;
using kobu_test::shapedPositions;
using kobu_test::shapingGraph;
using kobu_test::uprightFibres;
using kobu_test::valuesOf;

/// A quarter turn about z taking x to y, row by row.
const std::vector<float> kQuarterTurn{0, 1, 0, -1, 0, 0, 0, 0, 1};

TEST(hxKobuDisplacement, EveryExportedVertexMovesOnceThroughItsPose) {
    struct Case {
        const char* name;
        std::vector<float> rotation;
        Imath::V3f offset;
        bool withPose;
        /// Where the upright fibre from the origin is exported, before and after the move.
        Imath::V3f base, move;
    };
    // Direction [2,0,0] is normalized, so amount 0.3 moves 0.3 along x. The quarter-turn pose
    // turns that move into (0, 0.3, 0) and puts the root at offset (5,0,0). With no pose
    // attributes the fibre behaves like the identity pose.
    const Case cases[] = {
        {"unposed", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, true, {0, 0, 0}, {0.3f, 0, 0}},
        {"posed", kQuarterTurn, {5, 0, 0}, true, {5, 0, 0}, {0, 0.3f, 0}},
        {"without pose attributes", {}, {}, false, {0, 0, 0}, {0.3f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fibres = uprightFibres(1, 3);
        if (c.withPose) {
            kobu_test::setValues(*fibres, "motion_rotation", c.rotation);
            kobu_test::setValues(*fibres, "motion_offset", std::vector<Imath::V3f>{c.offset});
        } else {
            fibres->removeAttribute("motion_rotation");
            fibres->removeAttribute("motion_offset");
        }
        const auto points = shapedPositions(
            shapingGraph("displacement", {{"amount", "0.3"}, {"direction", "[2, 0, 0]"}}),
            {fibres});
        ASSERT_EQ(points.size(), 3u);
        for (int j = 0; j < 3; ++j) {
            expectNear(points[j], c.base + Imath::V3f(0, 0, static_cast<float>(j)) + c.move);
        }
    }
}

TEST(hxKobuDisplacement, PerVertexAmountsReshapeTheFibreAndItsLength) {
    // amount = strandu (0, 0.5, 1) along x; the weight halves the second fibre's moves.
    const auto xml = shapingGraph("displacement", {{"amount", "$strandu"},
                                                   {"direction", "[1, 0, 0]"},
                                                   {"weight", "$id - 100 == 1 ? 0.5 : 1"}});
    const auto result = evaluateGraph(makeNodeGraph(xml, {uprightFibres(2, 3)}));
    const auto points = valuesOf<Imath::V3f>(result, "fibres", "P");
    ASSERT_EQ(points.size(), 6u);
    expectNear(points[0], {0, 0, 0});
    expectNear(points[1], {0.5f, 0, 1});
    expectNear(points[2], {1, 0, 2});
    expectNear(points[4], {1.25f, 0, 1});
    expectNear(points[5], {1.5f, 0, 2});
    const auto lengths = valuesOf<float>(result, "fibres", "length");
    ASSERT_EQ(lengths.size(), 2u);
    // The first fibre's segments become (0.5,0,1), with length √1.25 each. The second fibre's
    // become (0.25,0,1), with length √1.0625 each.
    EXPECT_NEAR(lengths[0], 2.0f * std::sqrt(1.25f), 1e-5f);
    EXPECT_NEAR(lengths[1], 2.0f * std::sqrt(1.0625f), 1e-5f);
}

TEST(hxKobuDisplacement, ParticlesMoveAlongTheirNormals) {
    // The default direction is the normal; a zero normal gives no move.
    auto particles = kobu_test::ParticlesBuilder("points")
                         .point({1, 2, 3}, {0, 0, 4}, 7)
                         .point({0, 0, 0}, {0, 0, 0}, 8)
                         .build();
    kobu_test::setValues(*particles, "motion_offset",
                         std::vector<Imath::V3f>{{1, 0, 0}, {1, 0, 0}});
    const auto result = evaluateGraph(
        makeNodeGraph(shapingGraph("displacement", {{"amount", "0.3"}}), {particles}));
    const auto points = valuesOf<Imath::V3f>(result, "points", "P");
    ASSERT_EQ(points.size(), 2u);
    expectNear(points[0], {2, 2, 3.3f});
    expectNear(points[1], {1, 0, 0});
}

TEST(hxKobuDisplacement, OnlyTheGroupMoves) {
    // The group holds only fibre id 101 of object "fibres". The first fibre keeps (0,0,1), and the
    // second rises by 1 along y.
    auto group = std::make_shared<hxKobuData::Group>("chosen");
    group->add("fibres", 101);
    const auto xml = shapingGraph(
        "displacement", {{"amount", "1"}, {"direction", "[0, 1, 0]"}, {"group", "chosen"}});
    const auto points = valuesOf<Imath::V3f>(
        evaluateGraph(makeNodeGraph(xml, {uprightFibres(2, 2)}, group)), "fibres", "P");
    ASSERT_EQ(points.size(), 4u);
    expectNear(points[1], {0, 0, 1});
    expectNear(points[2], {1, 1, 0});
    expectNear(points[3], {1, 1, 1});
}

TEST(hxKobuDisplacement, SameResultWithOneThread) {
    auto fibres = uprightFibres(3000, 6);
    // Every fibre gets the quarter-turn pose, so the thread comparison also runs the pose path
    // with per-vertex amounts.
    kobu_test::setValues(*fibres, "motion_rotation", [] {
        std::vector<float> rotations;
        for (int f = 0; f < 3000; ++f) {
            rotations.insert(rotations.end(), kQuarterTurn.begin(), kQuarterTurn.end());
        }
        return rotations;
    }());
    kobu_test::expectSameWithOneThread(
        shapingGraph("displacement",
                     {{"amount", "$strandu * $id * 0.001"}, {"direction", "[1, $strandu, 0]"}}),
        {fibres});
}

}  // namespace
