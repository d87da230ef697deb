/*
 * Tests the group node by building particle objects whose ids run from 10, wiring a prepared node
 * (id 1) into a group node (id 2) through small XML graphs, evaluating them, and comparing the ids
 * the group holds for "pts" with the expected sets. The cases cover sphere tests that include
 * motion offsets and world matrices, expression and surface modes, reported errors, a grow node
 * filtered by the group, and results that do not depend on the thread count.
 */
#include "nodes/hxKobuGroup.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "../fixtures/TestMeshes.h"
#include "GeometryBuilders.h"
#include "NodeTestGraph.h"

namespace {

using kobu_test::evaluateGraph;
using kobu_test::makeNodeGraph;
using IdSet = hxKobuData::Group::IdSet;

/// Points with ids 10, 11, ...; each may carry a motion offset and a float "weight".
struct TestPoint {
    Imath::V3f position;
    Imath::V3f motionOffset;
    float weight;
};

// Point i gets id 10 + i and a fixed +z normal. After the build, "motion_offset" and "weight" are
// written in list order, one value per point, so both vectors must match the point count.
HX::GeoObject::Ptr points(const std::vector<TestPoint>& list) {
    kobu_test::ParticlesBuilder builder("pts");
    std::vector<Imath::V3f> offsets;
    std::vector<float> weights;
    for (std::size_t i = 0; i < list.size(); ++i) {
        builder.point(list[i].position, Imath::V3f(0, 0, 1), 10.0f + static_cast<float>(i));
        offsets.push_back(list[i].motionOffset);
        weights.push_back(list[i].weight);
    }
    auto object = builder.build();
    kobu_test::setValues(*object, "motion_offset", offsets);
    kobu_test::setValues(*object, "weight", weights);
    return object;
}

// The prepared node feeds the group node through input0, and `groupParameters` is spliced into the
// group element as it stands. `root` names the node whose output the evaluation returns.
std::string groupGraph(const std::string& groupParameters, const std::string& root = "group1") {
    return "<kobu root=\"" + root +
           "\"/>"
           "<prepared1 type=\"prepared\"><id value=\"1\"/></prepared1>"
           "<group1 type=\"group\"><id value=\"2\"/><input0 value=\"1\"/>" +
           groupParameters + "</group1>";
}

/// The ids the group `name` holds for the object "pts" in `data`.
IdSet members(const hxKobuData::Ptr& data, const std::string& name = "g") {
    // A missing result or group records a test failure and yields an empty set, so the caller's
    // comparison fails instead of dereferencing null.
    const auto group = data ? data->group(name) : nullptr;
    EXPECT_TRUE(group) << "no group " << name;
    return group ? group->ids("pts") : IdSet();
}

TEST(hxKobuGroup, SphereTakesRootsWithTheirMotionInWorldSpace) {
    const auto pts = points({
        {{0, 0, 0}, {0, 0, 0}, 0},      // 10: the centre
        {{1, 0, 0}, {0, 0, 0}, 0},      // 11: on the sphere
        {{0, 1.5f, 0}, {0, 0, 0}, 0},   // 12: outside
        {{2, 0, 0}, {-1.5f, 0, 0}, 0},  // 13: moved inside by its motion offset
        {{0.5f, 0, 0}, {1, 0, 0}, 0},   // 14: moved outside
    });
    const auto result = evaluateGraph(makeNodeGraph(groupGraph("<groupName value=\"g\"/>"), {pts}));
    // Under the default parameters the tested position is the point plus its motion offset. Point
    // 13 lands at 2 - 1.5 = 0.5 and is in, point 14 at 0.5 + 1 = 1.5 is out, and point 11, exactly
    // 1 away, counts as inside.
    EXPECT_EQ(members(result), (IdSet{10, 11, 13}));

    // The object's world matrix moves every point by 5 in x before the test.
    Imath::M44f moved;
    moved.setTranslation(Imath::V3f(5, 0, 0));
    pts->setWorldMatrix(moved);
    const auto shifted = evaluateGraph(makeNodeGraph(
        groupGraph("<groupName value=\"g\"/><origin value=\"[5, 0, 0]\"/><radius value=\"0.6\"/>"),
        {pts}));
    // In world space point 10 sits at x = 5 (distance 0) and point 13 at 5 + 0.5 = 5.5 (distance
    // 0.5), both within 0.6. Point 11 at x = 6 and point 14 at 6.5 are beyond it.
    EXPECT_EQ(members(shifted), (IdSet{10, 13}));
}

TEST(hxKobuGroup, ExpressionsChooseByTheirIntegerPart) {
    const auto pts = points({{{0, 0, 0}, {0, 0, 0}, 0.9f},
                             {{0, 0, 0}, {0, 0, 0}, 1.2f},
                             {{0, 0, 0}, {0, 0, 0}, 1.0f},
                             {{0, 0, 0}, {0, 0, 0}, -4.0f}});
    const auto result = evaluateGraph(makeNodeGraph(
        groupGraph("<groupName value=\"g\"/><mode value=\"2\"/><expression value=\"$weight\"/>"),
        {pts}));
    // Ids 10..13 carry weights 0.9, 1.2, 1.0 and -4.0. Only 1.2 and 1.0 make members, so 0.9,
    // whose integer part is 0, is left out, and so is -4.
    EXPECT_EQ(members(result), (IdSet{11, 12}));
}

/// A graph whose group tests "pts" against the unit quad in z = 0 (facing +z), imported from
/// the scene.
hxKobuGraph::Ptr surfaceGraph(const HX::GeoObject::Ptr& pts, int sidedness) {
    const std::string xml =
        "<kobu root=\"group1\"/>"
        "<prepared1 type=\"prepared\"><id value=\"1\"/></prepared1>"
        "<ground1 type=\"import\"><id value=\"3\"/><geometry value=\"ground\"/></ground1>"
        "<group1 type=\"group\"><id value=\"2\"/><input0 value=\"1\"/><input1 value=\"3\"/>"
        "<groupName value=\"g\"/><mode value=\"1\"/><distanceFromSurface value=\"0.6\"/>"
        "<sidedness value=\"" +
        std::to_string(sidedness) + "\"/></group1>";
    // The node XML makes the import node (id 3) the group's input1 and looks the geometry up by
    // the name "ground". The quad is added after the graph is built, so evaluation finds it by
    // that name.
    auto graph = makeNodeGraph(xml, {pts});
    graph->addObject(kobu_test::quadMesh("ground"));
    return graph;
}

TEST(hxKobuGroup, SidesOfASurface) {
    const auto pts = points({{{0.5f, 0.5f, 0.5f}, {0, 0, 0}, 0},    // 10: above
                             {{0.5f, 0.5f, -0.5f}, {0, 0, 0}, 0},   // 11: below
                             {{0.5f, 0.5f, 0.0f}, {0, 0, 0}, 0},    // 12: on the surface
                             {{0.5f, 0.5f, 2.0f}, {0, 0, 0}, 0}});  // 13: far above
    // Per sidedness: 0 keeps the point below and the one on the plane. 1 keeps everything above or
    // on it, even point 13 at z = 2, which is past the 0.6 distance. 2 keeps points within 0.6 on
    // either side.
    const std::map<int, IdSet> expected = {
        {0, IdSet{11, 12}}, {1, IdSet{10, 12, 13}}, {2, IdSet{10, 11, 12}}};
    for (const auto& entry : expected) {
        EXPECT_EQ(members(evaluateGraph(surfaceGraph(pts, entry.first))), entry.second)
            << "sidedness " << entry.first;
    }
}

TEST(hxKobuGroup, ReportsWhatItCannotTest) {
    const auto pts = points({{{0, 0, 0}, {0, 0, 0}, 0}});
    struct Case {
        std::string parameters;
        std::string message;
    };
    // Each case names a group but leaves something untestable: mode 1 with no mesh on input1, a
    // float attribute where a vector one is needed, and an attribute that does not exist.
    const Case cases[] = {
        {"<groupName value=\"g\"/><mode value=\"1\"/>", "No mesh input"},
        {"<groupName value=\"g\"/><attribute value=\"weight\"/>",
         "Please pick a vector attribute."},
        {"<groupName value=\"g\"/><attribute value=\"missing\"/>",
         "Please pick a vector attribute."},
    };
    for (const Case& c : cases) {
        const auto graph = makeNodeGraph(groupGraph(c.parameters), {pts});
        const auto result = evaluateGraph(graph);
        // The message is expected after a closing parenthesis, which ends the node label that
        // prefixes each error line.
        EXPECT_NE(graph->errorText().find(") " + c.message), std::string::npos)
            << graph->errorText();
        EXPECT_FALSE(result->group("g"));
    }

    // Without a group name the node quietly passes its input on.
    const auto graph = makeNodeGraph(groupGraph(""), {pts});
    const auto result = evaluateGraph(graph);
    EXPECT_TRUE(result->getObject("pts"));
    EXPECT_TRUE(result->groupNames().empty());
    EXPECT_FALSE(graph->hasErrors());
}

TEST(hxKobuGroup, DownstreamNodesWorkOnlyOnTheGroup) {
    // Grow, limited to the group, grows fibres from the members only; a second Group node of
    // the same name replaces the first group.
    const auto pts = points({{{0, 0, 0}, {0, 0, 0}, 0},
                             {{3, 0, 0}, {0, 0, 0}, 0},
                             {{0.5f, 0, 0}, {0, 0, 0}, 0},
                             {{9, 9, 9}, {0, 0, 0}, 0}});
    const std::string xml =
        "<kobu root=\"grow1\"/>"
        "<prepared1 type=\"prepared\"><id value=\"1\"/></prepared1>"
        "<group1 type=\"group\"><id value=\"2\"/><input0 value=\"1\"/>"
        "<groupName value=\"g\"/><radius value=\"100\"/></group1>"
        "<group2 type=\"group\"><id value=\"3\"/><input0 value=\"2\"/>"
        "<groupName value=\"g\"/></group2>"
        "<grow1 type=\"grow\"><id value=\"4\"/><input0 value=\"3\"/><group value=\"g\"/></grow1>";
    // group1 (radius 100) takes every point. group2 keeps its default sphere and reuses the name
    // "g", so only ids 10 (at the origin) and 12 (at 0.5) remain, and only they grow.
    const auto result = evaluateGraph(makeNodeGraph(xml, {pts}));
    const auto ids = kobu_test::valuesOf<float>(result, "pts_grow1", "id");
    EXPECT_EQ(ids, (std::vector<float>{10, 12}));
}

TEST(hxKobuGroup, FibresAreTestedAtTheirRootsTheSameWithAnyThreadCount) {
    // Fibres of 3 vertices along z from roots spread along x; only roots within 2.52 of the
    // origin count, wherever the rest of the fibre goes.
    std::vector<TestPoint> roots;
    for (int i = 0; i < 200; ++i) {
        // Root i sits at x = 0.05i - 5. With |x| <= 2.52, i runs from 49.6 to 150.4, so i =
        // 50..150 (ids 60..160) are expected, even though each fibre reaches 10 along z.
        roots.push_back({{static_cast<float>(i) * 0.05f - 5.0f, 0, 0}, {0, 0, 0}, 0});
    }
    const std::string xml =
        "<kobu root=\"group1\"/>"
        "<prepared1 type=\"prepared\"><id value=\"1\"/></prepared1>"
        "<grow1 type=\"grow\"><id value=\"2\"/><input0 value=\"1\"/><direction value=\"[0, 0, "
        "1]\"/>"
        "<lengthMin value=\"10\"/><lengthMax value=\"10\"/><segmentCount value=\"2\"/></grow1>"
        "<group1 type=\"group\"><id value=\"3\"/><input0 value=\"2\"/>"
        "<groupName value=\"g\"/><radius value=\"2.52\"/></group1>";
    hxKobuData::Ptr serial;
    {
        // The global_control caps TBB at one thread only inside this block, so `serial` is
        // evaluated single-threaded and `parallel` below uses the default.
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = evaluateGraph(makeNodeGraph(xml, {points(roots)}));
    }
    const auto parallel = evaluateGraph(makeNodeGraph(xml, {points(roots)}));
    const auto group = serial->group("g");
    ASSERT_TRUE(group);
    const IdSet expected = [] {
        IdSet ids;
        for (int i = 50; i <= 150; ++i) {
            ids.insert(10 + i);
        }
        return ids;
    }();
    EXPECT_EQ(group->ids("pts_grow1"), expected);
    EXPECT_EQ(parallel->group("g")->ids("pts_grow1"), expected);
}

}  // namespace
