/*
 * Tests the blend node, which moves each fibre vertex part of the way from its input-0 position to
 * the matching vertex of its input-1 target. Each test builds graph XML in which a direction node
 * rolls the prepared fibres a quarter turn and feeds them to input 1. The tests then read back
 * positions and stored lengths for fixed blend values and for per-fibre random draws. They also
 * check that a blend with no target leaves fibres alone, that a non-finite Blend Random is
 * reported, and that one thread gives the same result as many.
 */
#include "nodes/hxKobuBlend.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "ShapingNodeGraph.h"
#include "geo/ElementRandom.h"

namespace {

using kobu_test::evaluateGraph;
using kobu_test::expectNear;
using kobu_test::makeNodeGraph;
using kobu_test::nodeXml;
using kobu_test::ParameterValues;
using kobu_test::uprightFibres;
using kobu_test::valuesOf;

/// Blends the prepared fibres towards the same fibres rolled a quarter turn to −x about their
/// roots (a direction node between the prepared objects and input 1).
std::string blendGraph(const ParameterValues& parameters, int seed = 0) {
    // The graph root is the blend node "shape", so evaluation ends there. The seed sits on the
    // root element. Blend (id 3) reads the prepared fibres (id 1) as input 0 and the rolled copy
    // (id 2) as input 1.
    return "<kobu root=\"shape\" seed=\"" + std::to_string(seed) +
           "\"/><prepared type=\"prepared\"><id value=\"1\"/></prepared>" +
           nodeXml("rolled", "direction", 2, {1}, {{"roll", "1"}}) +
           nodeXml("shape", "blend", 3, {1, 2}, parameters);
}

TEST(hxKobuBlend, MovesEveryVertexTowardsTheTarget) {
    struct Case {
        const char* blend;
        Imath::V3f middle, tip;
        float length;
    };
    // Worked case: the upright fibre's points are (0,0,0), (0,0,1), (0,0,2) and its rolled target
    // is (0,0,0), (−1,0,0), (−2,0,0). Blend 0.5 interpolates positions linearly, giving
    // (−0.5,0,0.5) and (−1,0,1). Each segment then has length √0.5, so the fibre shortens to
    // 2·√0.5.
    const Case cases[] = {{"1", {-1, 0, 0}, {-2, 0, 0}, 2.0f},
                          {"0.5", {-0.5f, 0, 0.5f}, {-1, 0, 1}, 2.0f * std::sqrt(0.5f)},
                          {"0", {0, 0, 1}, {0, 0, 2}, 2.0f}};
    for (const Case& c : cases) {
        const auto result =
            evaluateGraph(makeNodeGraph(blendGraph({{"blend", c.blend}}), {uprightFibres(1, 3)}));
        const auto points = valuesOf<Imath::V3f>(result, "fibres", "P");
        ASSERT_EQ(points.size(), 3u) << c.blend;
        expectNear(points[0], {0, 0, 0});
        expectNear(points[1], c.middle);
        expectNear(points[2], c.tip);
        // The stored "length" attribute follows the moved points rather than keeping the input's
        // value.
        EXPECT_NEAR(valuesOf<float>(result, "fibres", "length").at(0), c.length, 1e-5f);
    }
}

TEST(hxKobuBlend, RandomShareReducesEachFibreByItsOwnDraw) {
    // blendRandom above 1 counts as 1: t = 1 − r, from seed 9 + node id 3.
    const auto points = valuesOf<Imath::V3f>(
        evaluateGraph(makeNodeGraph(blendGraph({{"blend", "1"}, {"blendRandom", "4"}}, 9),
                                    {uprightFibres(3, 2)})),
        "fibres", "P");
    ASSERT_EQ(points.size(), 6u);
    for (int f = 0; f < 3; ++f) {
        // This rebuilds the node's own draw: it is keyed by the fibre id (100 + f) and by 12,
        // which is seed 9 plus node id 3.
        const float t = 1.0f - HX::elementRandom(100 + f, 12).nextf();
        // With blend t, the vertex at (0,0,1) interpolates towards (−1,0,0), giving (1−t)·(0,0,1)
        // + t·(−1,0,0) = (−t, 0, 1−t).
        expectNear(points[2 * f + 1] - points[2 * f], {-t, 0, 1 - t});
    }
}

TEST(hxKobuBlend, WithoutATargetInputNothingMoves) {
    const std::string xml =
        "<kobu root=\"shape\"/><prepared type=\"prepared\"><id "
        "value=\"1\"/></prepared>" +
        nodeXml("shape", "blend", 3, {1}, {{"blend", "1"}});
    const auto graph = makeNodeGraph(xml, {uprightFibres(1, 2)});
    const auto points = valuesOf<Imath::V3f>(evaluateGraph(graph), "fibres", "P");
    // An exact comparison: with only input 0 connected, the positions pass through bit for bit and
    // no error is raised.
    EXPECT_EQ(points, (std::vector<Imath::V3f>{{0, 0, 0}, {0, 0, 1}}));
    EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
}

TEST(hxKobuBlend, ABlendRandomThatIsNotANumberIsReported) {
    const auto graph = makeNodeGraph(blendGraph({{"blend", "1"}, {"blendRandom", "1 / 0"}}),
                                     {uprightFibres(1, 2)});
    evaluateGraph(graph);
    // The expression "1 / 0" evaluates to inf, and the message names that value.
    EXPECT_NE(graph->errorText().find("Blend Random is inf, not a finite number."),
              std::string::npos)
        << graph->errorText();
}

TEST(hxKobuBlend, SameResultWithOneThread) {
    // "$strandu" gives each vertex its own blend, and 3000 fibres give the parallel loop enough
    // work to split.
    kobu_test::expectSameWithOneThread(
        blendGraph({{"blend", "$strandu"}, {"blendRandom", "0.8"}}, 3), {uprightFibres(3000, 6)});
}

}  // namespace
