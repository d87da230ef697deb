/*
 * Tests that the application context prepares a graph for evaluation and clears it afterwards.
 * sceneGraph builds a scene node with three quad meshes and one strand object. Each test attaches
 * a context, sets options such as the density multiplier or report level, and then calls evaluate.
 * It then reads back the graph properties the context pushed, the refined meshes in the result,
 * the node info recorded on the scene node, and what was printed to standard output.
 */
#include "engine/hxKobuApplicationContext.h"

#include <gtest/gtest.h>

#include "../fixtures/TestMeshes.h"
#include "TestNodeTypes.h"

namespace {

using kobu_test::makeGraph;

// Builds the scene: "plain" has no subd attribute, "marked" has subd 1 and "unmarked" subd 0, so
// only one mesh should be refined. "guides" is a strand object holding one strand of two points
// and a single normal.
hxKobuGraph::Ptr sceneGraph() {
    auto graph = makeGraph(R"(<kobu root="scene"/><scene type="scene"><id value="1"/></scene>)");
    auto plain = kobu_test::quadMesh("plain");
    auto marked = kobu_test::quadMesh("marked");
    marked->createAttribute<std::int32_t>("subd", 1, HX::Static)->writableValues()[0] = 1;
    auto unmarked = kobu_test::quadMesh("unmarked");
    unmarked->createAttribute<std::int32_t>("subd", 1, HX::Static)->writableValues()[0] = 0;
    for (const auto& mesh : {plain, marked, unmarked}) {
        graph->addObject(mesh);
    }
    auto strands = std::make_shared<HX::GeoObject>("guides", HX::Strands);
    strands->createAttribute<std::int32_t>("numVertices", 0, HX::Static)->writableValues() = {2};
    strands->createAttribute<Imath::V3f>("P", 0, HX::Static)->writableValues() = {{0, 0, 0},
                                                                                  {0, 0, 1}};
    strands->createAttribute<Imath::V3f>("N", 0, HX::Static)->writableValues() = {{0, 0, 1}};
    graph->addObject(strands);
    return graph;
}

// Counts the faces of a named result object. The getObject result is dereferenced unchecked, so
// the name must exist in the result.
int faceCount(const hxKobuData& data, const std::string& name) {
    return data.getObject(name)->countForDetail(HX::Face);
}

TEST(hxKobuApplicationContext, EvaluationPushesGlobalsAndPreparesTheScene) {
    const auto graph = sceneGraph();
    auto context = std::make_shared<hxKobuApplicationContext>();
    // 0.25 is expected to reappear verbatim as the graph's "density" property once evaluation has
    // run.
    context->setDensityMultiplier(0.25f);
    context->attach(graph);
    // The document has no graph_owner attribute, so the owner name falls back to "None".
    EXPECT_EQ(context->graphOwnerName(), "None");

    // false makes this a non-quiet evaluation, and the time 3.0 is expected back from
    // graph->time().
    const auto result = context->evaluate(graph, 3.0f, false);
    EXPECT_FLOAT_EQ(graph->floatProperty("density", 0.0f), 0.25f);
    EXPECT_FLOAT_EQ(graph->floatProperty("length", 0.0f), 1.0f);
    EXPECT_EQ(graph->intProperty("evaluation_mode", -1), 2);
    EXPECT_FALSE(graph->boolProperty("supportsInstances", true));
    EXPECT_EQ(graph->time(), 3.0f);

    // Marked meshes are refined (a quad becomes four at the default two levels: sixteen).
    EXPECT_EQ(faceCount(*result, "plain"), 1);
    EXPECT_EQ(faceCount(*result, "marked"), 16);
    EXPECT_EQ(faceCount(*result, "unmarked"), 1);
    // The strand object named "guides" reaches the result under the prefixed name
    // "strands:guides".
    EXPECT_NE(result->getObject("strands:guides"), nullptr);
    EXPECT_EQ(graph->sceneObjectCount(), 0) << "scene lists live only during an evaluation";
    // The strand system list is emptied after evaluation, as the scene object list is.
    EXPECT_TRUE(graph->strandSystems().empty());

    // The scene node has no input, so its info holds the whole starting scene. That is the three
    // meshes, the prefixed strand name, and the strand system names in slot 0.
    const auto& info = *graph->getNode("scene")->info();
    EXPECT_EQ(info.objectNames,
              (std::set<std::string>{"plain", "marked", "unmarked", "strands:guides"}))
        << "a node without input records the scene it started from";
    EXPECT_EQ(info.strandSystemNames[0], std::set<std::string>{"guides"});
    EXPECT_EQ(info.fibreCount, 0);

    const auto again = context->evaluate(graph, 3.0f, false);
    EXPECT_EQ(again->objectCount(), 4) << "nothing is left over from the first evaluation";
    // A null graph makes evaluate return null rather than an empty container.
    EXPECT_EQ(context->evaluate(nullptr, 1.0f, false), nullptr);
}

TEST(hxKobuApplicationContext, GuideInfluencesAreComputedOnceAndReusedWhileTheirLengthsFit) {
    const auto graph = sceneGraph();
    // load_string replaces the document with the chain groomed -> first -> second, rooted at
    // second, so both probes lie downstream of the groomed fibres.
    graph->properties().load_string(
        R"(<kobu root="second"/><groomed type="groomed"><id value="1"/></groomed>
        <first type="probe"><id value="2"/><input0 value="1"/></first>
        <second type="probe"><id value="3"/><input0 value="2"/></second>)");
    auto context = std::make_shared<hxKobuApplicationContext>();
    context->attach(graph);
    const auto result = context->evaluate(graph, 1.0f, false);
    const auto first = std::static_pointer_cast<kobu_test::ProbeNode>(graph->getNode("first"));
    const auto second = std::static_pointer_cast<kobu_test::ProbeNode>(graph->getNode("second"));
    ASSERT_NE(first->influencesSeen, nullptr);
    // This compares pointers, not contents: the second probe receives the very same influence
    // attribute the first one saw.
    EXPECT_EQ(second->influencesSeen, first->influencesSeen)
        << "the second node reuses the influences";
    const auto fibres = result->getObject("groomed");
    const auto indices = fibres->findAttribute<std::int32_t>("guides_indicies");
    ASSERT_NE(indices, nullptr);
    // Indices and weights have the same length, one weight for each guide index.
    EXPECT_EQ(indices->values().size(), 18u);
    EXPECT_EQ(fibres->findAttribute<float>("guides_weights")->values().size(), 18u);
    EXPECT_EQ(first->influencesSeen->values(), (std::vector<float>{1.0f, 1.0f}))
        << "both fibres face the one guide";
}

// The default report level prints nothing. Level 2 prints a timing line naming the owner from
// graph_owner, and a quiet evaluation stays silent even at level 2.
TEST(hxKobuApplicationContext, TimingLineOnlyAboveReportLevelOne) {
    const auto graph = makeGraph(R"(<kobu graph_owner="furShape"/>)");
    auto context = std::make_shared<hxKobuApplicationContext>();
    context->attach(graph);
    ::testing::internal::CaptureStdout();
    context->evaluate(graph, 1.0f, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    // 2 is above one, so the next evaluation prints the timing line with the owner "furShape".
    context->setReportLevel(2);
    ::testing::internal::CaptureStdout();
    context->evaluate(graph, 1.0f, false);
    const std::string line = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(line.find("Kobu 2.1.6: furShape's Graph Evaluation Took: "), std::string::npos)
        << line;

    ::testing::internal::CaptureStdout();
    // true marks the evaluation quiet, which silences it even though the report level is still 2.
    context->evaluate(graph, 1.0f, true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "quiet evaluations say nothing";
}

}  // namespace
