#include "nodes/hxKobuBend.h"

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

/// The unit segment in the normal (+z) / up (+y) plane `degrees` away from the normal.
Imath::V3f segmentAt(double degrees) {
    const double radians = degrees * M_PI / 180.0;
    return Imath::V3f(0.0f, static_cast<float>(std::sin(radians)),
                      static_cast<float>(std::cos(radians)));
}

TEST(hxKobuBend, BendsEachSegmentByItsShareOfTheLength) {
    // Fibre 0 bends; fibre 1's normal lies along up and fibre 2 has no length: both stay.
    auto fibres = uprightFibres(3, 5);
    fibres->findAttribute<Imath::V3f>("N")->writableValues()[1] = Imath::V3f(0, 2, 0);
    fibres->findAttribute<float>("length")->writableValues()[2] = 0.0f;
    const auto points = shapedPositions(shapingGraph("bend", {{"bend", "1"}}), {fibres});
    ASSERT_EQ(points.size(), 15u);
    // Four segments of a quarter of the length: 22.5 degrees more for each.
    Imath::V3f expected(0.0f);
    for (std::size_t j = 1; j < 5; ++j) {
        expected += segmentAt(22.5 * static_cast<double>(j));
        expectNear(points[j], expected);
    }
    const auto& original = fibres->findAttribute<Imath::V3f>("P")->values();
    EXPECT_EQ(std::vector<Imath::V3f>(points.begin() + 5, points.end()),
              std::vector<Imath::V3f>(original.begin() + 5, original.end()));
}

TEST(hxKobuBend, RandomShareScalesEachFibreByItsOwnDraw) {
    // With bendRandom 1 a fibre bends by |bend| × its draw, from seed 5 + node id 3.
    const auto fibres = uprightFibres(4, 3);
    const auto points =
        shapedPositions(shapingGraph("bend", {{"bend", "-2"}, {"bendRandom", "1"}}, 5), {fibres});
    ASSERT_EQ(points.size(), 12u);
    for (int f = 0; f < 4; ++f) {
        const double draw = HX::elementRandom(100 + f, 8).nextf();
        // A negative bend turns away from up; the last of two half-length segments has turned
        // by the whole bend.
        expectNear(points[3 * f + 2] - points[3 * f + 1], segmentAt(-180.0 * draw), 1e-4f);
    }
}

TEST(hxKobuBend, DirectionAndRangeComeFromExpressions) {
    // The range [0.6, 1] lets only the second segment bend; direction 0.5 turns it to the side
    // (−x), and the parameters are per-fibre expressions of the fibre's id.
    const auto fibres = uprightFibres(2, 3);
    const auto points = shapedPositions(
        shapingGraph("bend",
                     {{"bend", "$id - 99"}, {"bendStart", "0.6"}, {"bendDirection", "0.5"}}),
        {fibres});
    ASSERT_EQ(points.size(), 6u);
    expectNear(points[1], {0, 0, 1});
    expectNear(points[2] - points[1], {-std::sqrt(0.5f), 0, std::sqrt(0.5f)});
    expectNear(points[5] - points[4], {-1, 0, 0});
}

TEST(hxKobuBend, FibresWithoutLengthsAreReported) {
    auto fibres = uprightFibres(2, 3);
    fibres->removeAttribute("length");
    const auto graph = kobu_test::makeNodeGraph(shapingGraph("bend", {{"bend", "1"}}), {fibres});
    const auto result = kobu_test::evaluateGraph(graph);
    EXPECT_EQ(result->objectCount(), 0);
    EXPECT_NE(graph->errorText().find("needs an attribute \"length\" of 2 values"),
              std::string::npos)
        << graph->errorText();
}

TEST(hxKobuBend, SameResultWithOneThread) {
    kobu_test::expectSameWithOneThread(
        shapingGraph("bend",
                     {{"bend", "1.5"}, {"bendRandom", "0.7"}, {"bendDirection", "$id * 0.01"}}, 11),
        {uprightFibres(3000, 6)});
}

}  // namespace
