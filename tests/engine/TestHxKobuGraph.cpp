/*
 * Tests how hxKobuGraph reads its XML document. It covers finding the root, resolving connections
 * by node id, reporting id and type errors, and naming and numbering new nodes. It also covers
 * exposing the kobu element's attributes as properties and globals, and baking motion into the
 * result. Each test builds a graph from an XML string with makeGraph, calls evaluate or getNode,
 * and checks the returned container and the accumulated errorText. A failing graph still returns a
 * non-null, empty container together with a message.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestNodeTypes.h"

namespace {

using kobu_test::makeGraph;

TEST(hxKobuGraph, WithoutARootTheResultIsAnEmptyContainerAndAnError) {
    // Each case lacks a usable root: no root attribute, an empty one, an empty document, a root
    // with no element, and an element with no type.
    const std::pair<const char*, const char*> cases[] = {
        {"<kobu/>", "The graph names no root node"},
        {"<kobu root=\"\"/>", "The graph names no root node"},
        {"", "The graph names no root node"},
        {"<kobu root=\"x\"/>", "The root x of the graph is not a node of the graph;"},
        {"<kobu root=\"x\"/><x/>", "The root x of the graph is not a node of the graph (it has no"},
    };
    for (const auto& [xml, message] : cases) {
        const auto graph = makeGraph(xml);
        const auto result = graph->evaluate();
        ASSERT_NE(result, nullptr) << xml;
        EXPECT_EQ(result->objectCount(), 0) << xml;
        EXPECT_NE(graph->errorText().find(message), std::string::npos) << xml << "\n"
                                                                       << graph->errorText();
    }
}

// Ids decide connections: each id that cannot be connected to, or names two nodes, is an
// error; an unconnected input (-1) never reaches a node, whatever its id says.
TEST(hxKobuGraph, NodeIdsThatCannotBeConnectedToAreReported) {
    // The bad ids are a duplicate (1 on two nodes), a non-numeric id, -1 (the value of an
    // unconnected input) and a value too large for an int. None of them may be misreported as a
    // cycle.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<kobu root="p"/><src type="source"><id value="1"/></src><p type="probe"><id value="1"/><input0 value="1"/></p>)",
         "Nodes src and p share the id 1"},
        {R"(<kobu root="p"/><src type="source"><id value="x1"/></src><p type="probe"><id value="2"/><input0 value="1"/></p>)",
         "Node src has the id \"x1\""},
        {R"(<kobu root="p"/><src type="source"><id value="-1"/></src><p type="probe"><id value="2"/></p>)",
         "Node src has the id \"-1\""},
        {R"(<kobu root="p"/><src type="source"><id value="99999999999"/></src><p type="probe"><id value="2"/></p>)",
         "Node src has the id \"99999999999\""},
    };
    for (const auto& [xml, message] : cases) {
        const auto graph = makeGraph(xml);
        graph->evaluate();
        EXPECT_NE(graph->errorText().find(message), std::string::npos) << xml << "\n"
                                                                       << graph->errorText();
        EXPECT_EQ(graph->errorText().find("cycle"), std::string::npos) << graph->errorText();
    }
    // -1 is never indexed, so looking it up finds no name even though a node carries that id.
    EXPECT_EQ(makeGraph(R"(<kobu/><n type="source"><id value="-1"/></n>)")->nodeNameForId(-1), "");
}

// The index by id serves long chains: every node of a chain of probes is reached once.
TEST(hxKobuGraph, LongChainsEvaluateEveryNode) {
    // 1000 probes are chained, each naming the previous id as input0, with the source at id 0 and
    // p1000 as the root. Each probe writes 2 into "result".
    constexpr int kChain = 1000;
    std::string xml = R"(<kobu root="p)" + std::to_string(kChain) +
                      R"("/><src type="source"><id value="0"/></src>)";
    for (int i = 1; i <= kChain; ++i) {
        const std::string name = "p" + std::to_string(i);
        xml += "<" + name + R"( type="probe"><id value=")" + std::to_string(i) +
               R"("/><input0 value=")" + std::to_string(i - 1) + R"("/><value value="2"/></)" +
               name + ">";
    }
    const auto graph = makeGraph(xml);
    const auto fibres = graph->evaluate()->getObject("fibres");
    ASSERT_NE(fibres, nullptr) << graph->errorText();
    EXPECT_FALSE(graph->hasErrors()) << graph->errorText();
    // All four of the source's fibres end with result 2, so the chain was walked all the way down
    // to the source.
    EXPECT_EQ(fibres->findAttribute<float>("result")->values(), std::vector<float>(4, 2.0f));
}

// An unknown type on the root, and one on an upstream node, must each appear exactly once in
// errorText on every evaluation.
TEST(hxKobuGraph, ANodeTypeThatMakesNoNodeIsReportedOncePerEvaluation) {
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {R"(<kobu root="x"/><x type="unknown"/>)",
         "Node \"x\" has the type \"unknown\", which makes no node"},
        {R"(<kobu root="p"/><up type="nomaker"><id value="1"/></up><p type="probe"><id value="2"/><input0 value="1"/></p>)",
         "Node \"up\" has the type \"nomaker\", which makes no node"},
    };
    for (const Case& c : cases) {
        const auto graph = makeGraph(c.xml);
        // Evaluating twice shows that the second run neither duplicates the message nor loses it.
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(graph->evaluate()->objectCount(), 0) << c.xml;
            EXPECT_TRUE(graph->hasErrors()) << c.xml;
            const std::string text = graph->errorText();
            const auto first = text.find(c.message);
            ASSERT_NE(first, std::string::npos) << text;
            // Searching again from first + 1 would find a second copy of the message if one
            // existed.
            EXPECT_EQ(text.find(c.message, first + 1), std::string::npos) << "reported twice:\n"
                                                                          << text;
        }
    }
}

TEST(hxKobuGraph, GeneratedNamesAndIds) {
    const auto graph = makeGraph(R"(<kobu/><old type="probe"><id value="7"/></old>)");
    // An empty name makes the graph invent one from the type and a counter: probe0, then probe1.
    const auto first = graph->getNode("", "probe");
    const auto second = graph->getNode("", "probe");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "probe0");
    EXPECT_EQ(second->name(), "probe1");
    // The largest id in the document is 7, so the new ids are 8 and 9.
    EXPECT_EQ(first->nodeId(), 8) << "new ids start above every id in the document";
    EXPECT_EQ(second->nodeId(), 9);
    EXPECT_EQ(graph->getNode("probe0"), first);
    EXPECT_EQ(graph->nodeNameForId(9), "probe1");
    EXPECT_EQ(graph->nodeNameForId(99), "");
    // getNode returns null for a type that makes no node.
    EXPECT_EQ(graph->getNode("", "nosuchtype"), nullptr);
}

// Ids 1 and 2147483647 are taken, so max + 1 would overflow. The expected 2 and 3 are free
// in-range values just above 1.
TEST(hxKobuGraph, IdsStayFreeAndInRangeWhenTheLargestIsTaken) {
    const auto graph = makeGraph(R"(<kobu/><top type="probe"><id value="2147483647"/></top>
        <one type="probe"><id value="1"/></one>)");
    const auto first = graph->getNode("", "probe");
    const auto second = graph->getNode("", "probe");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->nodeId(), 2);
    EXPECT_EQ(second->nodeId(), 3);
}

// The root has no id and the highest existing id is 4, so evaluation assigns 5 and writes "5" back
// into the document.
TEST(hxKobuGraph, ARootWithoutAnIdGetsTheNextFreeOneAndEvaluates) {
    const auto graph = makeGraph(
        R"(<kobu root="src"/><other type="probe"><id value="4"/></other><src type="source"/>)");
    const auto result = graph->evaluate();
    EXPECT_NE(result->getObject("fibres"), nullptr);
    EXPECT_EQ(graph->getNode("src")->nodeId(), 5);
    EXPECT_STREQ(graph->properties().child("src").child("id").attribute("value").value(), "5");
}

TEST(hxKobuGraph, PropertiesAndGlobals) {
    const auto graph = makeGraph(R"(<kobu seed="12" wants_uvw="true" density="0.5"/>)");
    EXPECT_EQ(graph->intProperty("seed", 0), 12);
    EXPECT_FLOAT_EQ(graph->floatProperty("density", 1.0f), 0.5f);
    EXPECT_TRUE(graph->boolProperty("wants_uvw", false));
    EXPECT_EQ(graph->stringProperty("graph_owner", "None"), "None");
    // setGlobal writes onto the kobu element, so the typed property readers return the values just
    // set.
    graph->setGlobal("length", 2.5f);
    graph->setGlobal("repeatEnds", 1);
    graph->setGlobal("supportsInstances", true);
    graph->setGlobal("imageSearchPath", "/maps");
    EXPECT_FLOAT_EQ(graph->floatProperty("length", 1.0f), 2.5f);
    EXPECT_EQ(graph->intProperty("repeatEnds", 0), 1);
    EXPECT_TRUE(graph->boolProperty("supportsInstances", false));
    EXPECT_EQ(graph->stringProperty("imageSearchPath", ""), "/maps");

    const auto bare = makeGraph("");
    // An empty document has no kobu element, and setGlobal creates one before writing.
    bare->setGlobal("seed", 3);
    EXPECT_EQ(bare->intProperty("seed", 0), 3) << "the kobu element is created when missing";
}

TEST(hxKobuGraph, VariablesObjectIsMadeOnceOnRequest) {
    const auto graph = makeGraph("<kobu/>");
    EXPECT_EQ(graph->getObject(hxKobuGraph::kVariablesObjectName), nullptr);
    // The variables object is made on the first call with type NoObject. Later calls return the
    // same object, and it counts as the graph's one object.
    const auto variables = graph->variablesObject();
    EXPECT_EQ(variables->type(), HX::NoObject);
    EXPECT_EQ(graph->variablesObject(), variables);
    EXPECT_EQ(graph->objectCount(), 1);
}

// The source emits two fibres with motion. After evaluation, points, normals and roots carry the
// applied motion, and the motion attributes are back at no motion.
TEST(hxKobuGraph, MotionIsBakedIntoTheResultAndReset) {
    const auto graph = makeGraph(R"(<kobu root="source" wants_uvw="true"/>
        <source type="source"><id value="1"/><count value="2"/><withMotion value="true"/></source>)");
    const auto fibres = graph->evaluate()->getObject("fibres");
    ASSERT_NE(fibres, nullptr);
    const auto& points = fibres->findAttribute<Imath::V3f>("P")->values();
    // Fibre 0 has identity motion: unchanged. Fibre 1 (points x = 3, 4, 5, root 3) turns x into
    // y about its root and rises by 1.
    EXPECT_EQ(points[1], Imath::V3f(1, 0, 0));
    // Fibre 1's x offsets from its root (0, 1, 2) become y and z rises by 1, giving (3, 0, 1), (3,
    // 1, 1) and (3, 2, 1).
    EXPECT_EQ(points[3], Imath::V3f(3, 0, 1));
    EXPECT_EQ(points[4], Imath::V3f(3, 1, 1));
    EXPECT_EQ(points[5], Imath::V3f(3, 2, 1));
    const auto& normals = fibres->findAttribute<Imath::V3f>("N")->values();
    EXPECT_EQ(normals[0], Imath::V3f(1, 0, 0));
    EXPECT_EQ(normals[1], Imath::V3f(0, 1, 0));
    // After baking, fibre 1's offset is zero and its rotation (entries 9 to 17, the second 3x3
    // block) is the identity.
    EXPECT_EQ(fibres->findAttribute<Imath::V3f>("motion_offset")->values()[1], Imath::V3f(0.0f));
    const auto& rotation = fibres->findAttribute<float>("motion_rotation")->values();
    EXPECT_EQ(std::vector<float>(rotation.begin() + 9, rotation.end()),
              (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(fibres->findAttribute<Imath::V3f>("root")->values()[1], Imath::V3f(3, 0, 1));
    const auto& uvw = fibres->findAttribute<Imath::V3f>("uvw")->values();
    // wants_uvw="true" on the kobu element makes the result carry a uvw attribute.
    EXPECT_EQ(uvw[1], Imath::V3f(0.25f, 0.5f, 0.0f));
}

}  // namespace
