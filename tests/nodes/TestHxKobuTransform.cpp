/*
 * Checks the transform shaping node in its two modes. With detail set to 1, each fibre is scaled,
 * turned and moved about its own root, with expressions such as $id evaluated per fibre and group
 * selection honoured. With detail unset, the transform is composed onto the world matrix of every
 * object and vertex positions stay put. Non-finite values leave fibres unmoved in the per-fibre
 * mode but fail the whole evaluation in the object mode. The per-fibre result must also not depend
 * on the thread count.
 */
#include "nodes/hxKobuTransform.h"

#include <memory>
#include <string>
#include <vector>

#include <ImathMatrix.h>
#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "GeometryBuilders.h"
#include "ShapingNodeGraph.h"

namespace {

using kobu_test::evaluateGraph;
using kobu_test::expectNear;
using kobu_test::makeNodeGraph;
using kobu_test::ParameterValues;
using kobu_test::shapedPositions;
using kobu_test::shapingGraph;
using kobu_test::uprightFibres;
using kobu_test::valuesOf;

// The angle is passed as text because every parameter is an expression string; the cases below
// expect it to turn +z exactly onto +x.
constexpr const char* kQuarterTurn = "1.5707963267948966";

// Takes the map by value so the caller's cases stay unchanged. Detail 1 selects per-fibre mode,
// while leaving detail unset gives the object mode tested further down.
ParameterValues elementMode(ParameterValues parameters) {
    parameters["detail"] = "1";
    return parameters;
}

TEST(hxKobuTransform, ElementModeScalesTurnsAndMovesEachFibreAboutItsRoot) {
    struct Case {
        const char* name;
        ParameterValues parameters;
        /// Where the vertices of the fibre rooted at (1, 0, 0) end up: it ran up +z.
        std::vector<Imath::V3f> expected;
    };
    const std::string quarterAboutY = std::string("[0, ") + kQuarterTurn + ", 0]";
    // Worked trace for the combined case: the top vertex sits at offset (0, 0, 2) from its root.
    // Scaling gives (0, 0, 6), turning gives (6, 0, 0), adding the root (1, 0, 0) gives (7, 0, 0),
    // and moving gives (7, 5, 0). In the per-fibre case, $id - 100 is 1 for the second fibre.
    const Case cases[] = {
        {"defaults leave fibres alone", {}, {{1, 0, 0}, {1, 0, 1}, {1, 0, 2}}},
        // With row vectors, the turn about y takes +z onto +x.
        {"quarter turn about y", {{"rotate", quarterAboutY}}, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
        {"scale doubles the extent from the root",
         {{"scale", "[2, 2, 2]"}},
         {{1, 0, 0}, {1, 0, 2}, {1, 0, 4}}},
        // Scaled first (z by 3), then turned (+z onto +x), then moved with its root.
        {"scale, turn, then move",
         {{"rotate", quarterAboutY}, {"scale", "[1, 1, 3]"}, {"translate", "[0, 5, 0]"}},
         {{1, 5, 0}, {4, 5, 0}, {7, 5, 0}}},
        {"per-fibre values",
         {{"translate", "[0, $id - 100, 0]"}},
         {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // uprightFibres(2, 3) gives two fibres of three vertices. Only the second, rooted at (1,
        // 0, 0), is checked, as P entries 3 to 5.
        const auto graph = makeNodeGraph(shapingGraph("transform", elementMode(c.parameters)),
                                         {uprightFibres(2, 3)});
        const auto result = evaluateGraph(graph);
        EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
        const auto points = valuesOf<Imath::V3f>(result, "fibres", "P");
        ASSERT_EQ(points.size(), 6u);
        for (std::size_t j = 0; j < 3; ++j) {
            expectNear(points[3 + j], c.expected[j]);
        }
        // The length attribute keeps its input value 2 for both fibres even when scale stretches
        // them.
        EXPECT_EQ(valuesOf<float>(result, "fibres", "length"), std::vector<float>(2, 2.0f))
            << "lengths are not updated";
    }
}

TEST(hxKobuTransform, ElementModeLeavesOtherFibresAndObjectsAlone) {
    // Group "chosen" names element 101 of "fibres", the second fibre, so only that one moves when
    // the group parameter is set.
    auto group = std::make_shared<hxKobuData::Group>("chosen");
    group->add("fibres", 101);
    // A particle object beside the fibres; the per-fibre mode must neither move it nor give it a
    // "ws" attribute.
    const auto particles =
        kobu_test::ParticlesBuilder("points").point({1, 2, 3}, {0, 0, 1}, 7).build();
    struct Case {
        const char* name;
        ParameterValues parameters;
        bool firstMoves, secondMoves;
    };
    // 0 / 0 makes the scale NaN, and the fibre is then left as it was with no error text. Detail 2
    // is not an accepted value and moves nothing.
    const Case cases[] = {
        {"group", {{"group", "chosen"}, {"detail", "1"}}, false, true},
        {"values that are not finite", {{"detail", "1"}, {"scale", "[1, 1, 0 / 0]"}}, false, false},
        {"a detail outside the menu", {{"detail", "2"}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterValues parameters = c.parameters;
        // Every case moves by 1 along y, so a moved vertex shows y = 1 and an untouched one y = 0.
        parameters["translate"] = "[0, 1, 0]";
        const auto graph = makeNodeGraph(shapingGraph("transform", parameters),
                                         {uprightFibres(2, 2), particles}, group);
        const auto result = evaluateGraph(graph);
        EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
        const auto points = valuesOf<Imath::V3f>(result, "fibres", "P");
        ASSERT_EQ(points.size(), 4u);
        // Index 1 is the middle vertex (0, 0, 1) of the first fibre; index 3 is that of the
        // second.
        expectNear(points[1], {0, c.firstMoves ? 1.0f : 0.0f, 1});
        expectNear(points[3], {1, c.secondMoves ? 1.0f : 0.0f, 1});
        expectNear(valuesOf<Imath::V3f>(result, "points", "P").at(0), {1, 2, 3});
        EXPECT_FALSE(result->getObject("points")->hasAttribute("ws"));
    }
}

TEST(hxKobuTransform, ObjectModeComposesOntoTheWorldMatrixOfEveryObject) {
    // Translation is taken along the object's own axes: with a world matrix that doubles
    // everything, a move of 1 along x becomes 2. The rows of the turn about z by a quarter are
    // (0, 1, 0), (−1, 0, 0), (0, 0, 1); the scale then multiplies them by 1, 2 and 3.
    Imath::M44f doubling;
    doubling.setScale(2.0f);
    auto fibres = uprightFibres(1, 2);
    fibres->setWorldMatrix(doubling);
    const auto particles =
        kobu_test::ParticlesBuilder("points").point({1, 2, 3}, {0, 0, 1}, 7).build();
    // Node 4 reads the prepared input 1 and applies scale, then turn, then translate. Node 5 reads
    // node 4 and is the graph's root, so its move is composed after the first.
    const std::string once =
        kobu_test::nodeXml("once", "transform", 4, {1},
                           {{"translate", "[1, 0, 0]"},
                            {"rotate", std::string("[0, 0, ") + kQuarterTurn + "]"},
                            {"scale", "[1, 2, 3]"}});
    const std::string twice =
        kobu_test::nodeXml("twice", "transform", 5, {4}, {{"translate", "[0, 0, 1]"}});
    const std::string xml =
        "<kobu root=\"twice\"/><prepared type=\"prepared\"><id value=\"1\"/></prepared>" + once +
        twice;
    const auto graph = makeNodeGraph(xml, {fibres, particles});
    const auto result = evaluateGraph(graph);
    EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();

    // Rotation rows times the doubling, scaled per row; the second node moves along row 2.
    const Imath::M44f expectedFibres(0, 2, 0, 0, -4, 0, 0, 0, 0, 0, 6, 0, 2, 0, 6, 1);
    // The particles start from the identity, so this is the node result alone. The rows are (0, 1,
    // 0), (−2, 0, 0) and (0, 0, 3), and the translation (1, 0, 0) gains 1 along row 2 to become
    // (1, 0, 3). Doubling each entry gives the fibres' matrix above.
    const Imath::M44f expectedPoints(0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 3, 0, 1, 0, 3, 1);
    const Imath::M44f actualFibres = result->getObject("fibres")->worldMatrix();
    const Imath::M44f actualPoints = result->getObject("points")->worldMatrix();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actualFibres[r][c], expectedFibres[r][c], 1e-6f) << r << c;
            EXPECT_NEAR(actualPoints[r][c], expectedPoints[r][c], 1e-6f) << r << c;
        }
    }
    // Only the matrices change; the fibre's second vertex and the particle keep their positions.
    expectNear(valuesOf<Imath::V3f>(result, "fibres", "P").at(1), {0, 0, 1});
    expectNear(valuesOf<Imath::V3f>(result, "points", "P").at(0), {1, 2, 3});
}

TEST(hxKobuTransform, ObjectModeRefusesValuesThatAreNotFinite) {
    const auto graph = makeNodeGraph(shapingGraph("transform", {{"rotate", "[0, 1 / 0, 0]"}}),
                                     {uprightFibres(1, 2)});
    const auto result = evaluateGraph(graph);
    // The message reports all three values, with unset ones at their defaults and 1 / 0 shown as
    // inf. The failed object is dropped, leaving none.
    EXPECT_EQ(graph->errorText(),
              "( shape in None ) Object fibres is not transformed: translate (0 0 0), rotate (0 "
              "inf 0) and scale (1 1 1) must be finite numbers.\n");
    EXPECT_EQ(result->objectCount(), 0);
}

TEST(hxKobuTransform, SameResultWithOneThread) {
    // Here 3000 fibres with ids driving all three parameters give enough work to split across
    // threads, and the result must match a single-threaded run.
    kobu_test::expectSameWithOneThread(
        shapingGraph("transform", elementMode({{"rotate", "[$id * 0.01, $id * 0.02, 0.3]"},
                                               {"scale", "[1, 1 + $id * 0.001, 1]"},
                                               {"translate", "[$id, 0, 0]"}})),
        {uprightFibres(3000, 6)});
}

}  // namespace
