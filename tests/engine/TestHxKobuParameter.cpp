/*
 * Tests how a parameter maps onto its node's XML element. Declaring a parameter rewrites its
 * label, type and ui attributes but keeps a stored value. Inputs and common parameters get
 * defaults, and vector components fold into one value string. String values expand environment
 * references, and numbers are formatted and converted by fixed rules. Graphs are built with
 * makeGraph, and their XML is read back through parameterElement.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "TestNodeTypes.h"

namespace {

using kobu_test::makeGraph;

// Returns the child element called name under the node's element. A missing one is an empty pugi
// node, which tests false.
pugi::xml_node parameterElement(const hxKobuGraph::Ptr& graph, const char* node, const char* name) {
    return graph->properties().child(node).child(name);
}

TEST(hxKobuParameter, DeclarationKeepsStoredValuesAndRewritesLabels) {
    const auto graph = makeGraph(R"(<kobu/><p type="probe">
        <value value="$width * 3" nice="Old Label" type="1" ui="9"/></p>)");
    const auto node = graph->getNode("p");
    const auto value = node->parameter("value");
    EXPECT_EQ(value->expressionText(), "$width * 3");
    EXPECT_EQ(value->label(), "Value");
    const pugi::xml_node element = parameterElement(graph, "p", "value");
    EXPECT_STREQ(element.attribute("nice").value(), "Value");
    EXPECT_EQ(element.attribute("type").as_int(), hxKobuParameter::Float);
    EXPECT_EQ(element.attribute("ui").as_int(), 0);
    EXPECT_STREQ(element.attribute("value").value(), "$width * 3");
}

TEST(hxKobuParameter, CommonParametersAndInputs) {
    const auto graph = makeGraph("<kobu/>");
    const auto pair = graph->getNode("pr", "pair");
    const auto source = graph->getNode("src", "source");
    // Both inputs of pair start unconnected at -1, typed Input and with no nice label, and no
    // third input exists.
    for (const char* port : {"input0", "input1"}) {
        const pugi::xml_node input = parameterElement(graph, "pr", port);
        EXPECT_EQ(input.attribute("type").as_int(), hxKobuParameter::Input) << port;
        EXPECT_EQ(input.attribute("value").as_int(), -1) << port;
        EXPECT_FALSE(input.attribute("nice")) << port;
    }
    EXPECT_FALSE(parameterElement(graph, "pr", "input2"));
    EXPECT_STREQ(parameterElement(graph, "pr", "node_color").attribute("value").value(),
                 "[62, 132, 132]");
    EXPECT_STREQ(parameterElement(graph, "src", "node_color").attribute("value").value(),
                 "[85, 128, 85]");
    EXPECT_TRUE(pair->parameter("id")->isHidden());
    EXPECT_TRUE(pair->parameter("ignore")->isHidden());
    EXPECT_FALSE(pair->parameter("group")->isHidden());
    // source has no input and makes its own output, so its evaluation_mode is hidden.
    EXPECT_TRUE(source->parameter("evaluation_mode")->isHidden()) << "it creates its own output";
    EXPECT_EQ(source->parameter("evaluation_mode")->choices(),
              (std::vector<std::string>{"Always", "Display", "Render"}));
    EXPECT_STREQ(graph->properties().child("src").attribute("type").value(), "source");
    EXPECT_EQ(graph->properties().child("src").attribute("graph_type").as_int(), 3);

    // Own parameters first (in their type's group), then the common ones in their order.
    std::vector<std::string> names;
    // Parameters are ordered with the type's own first, then the common ones in a fixed order.
    for (int i = 0; i < source->parameterCount(); ++i) {
        names.push_back(source->parameterName(i));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"count", "withMotion", "id", "group", "node_color",
                                               "ignore", "evaluation_mode"}));
    EXPECT_EQ(source->parameterLabel(0), "Count");
    EXPECT_EQ(source->parameterLabel(99), "");
    // There are two groups: the type's own, named "source", and the common group, whose first
    // entry is "group".
    ASSERT_EQ(source->parameterGroups().size(), 2u);
    EXPECT_EQ(source->parameterGroups()[0].first, "source");
    EXPECT_EQ(source->parameterGroups()[1].second.front(), "group");
}

TEST(hxKobuParameter, VectorComponentsMoveIntoTheValue) {
    // Separate x, y, z attributes are merged into the bracketed value "[1, 2, 3]", which
    // constantValue reads as a vector.
    const auto graph = makeGraph(R"(<kobu/><p type="probe"><node_color x="1" y="2" z="3"/></p>)");
    const auto color = graph->getNode("p")->parameter("node_color");
    EXPECT_STREQ(parameterElement(graph, "p", "node_color").attribute("value").value(),
                 "[1, 2, 3]");
    EXPECT_EQ(color->constantValue(), Imath::V3d(1, 2, 3));
}

TEST(hxKobuParameter, StringValuesExpandEnvironmentReferences) {
    ::setenv("KOBU_PARAM_TEST_HOME", "/home/artist", 1);
    ::unsetenv("KOBU_PARAM_TEST_UNSET");
    const auto graph =
        makeGraph(R"(<kobu/><p type="probe"><group value="${KOBU_PARAM_TEST_HOME}/maps"/></p>
        <q type="probe"><group value="${KOBU_PARAM_TEST_UNSET}/maps"/></q>)");
    EXPECT_EQ(graph->getNode("p")->parameter("group")->stringValue(), "/home/artist/maps");
    // A reference to an unset variable is left in the string unchanged.
    EXPECT_EQ(graph->getNode("q")->parameter("group")->stringValue(),
              "${KOBU_PARAM_TEST_UNSET}/maps");
}

TEST(hxKobuParameter, FloatsAreWrittenWithSixSignificantDigits) {
    const std::pair<float, const char*> cases[] = {
        {0.1f, "0.1"}, {2.5f, "2.5"},   {1234567.0f, "1.23457e+06"},
        {1.0f, "1"},   {-0.5f, "-0.5"}, {10.0f, "10"}};
    for (const auto& c : cases) {
        EXPECT_EQ(hxKobuParameter::formatFloat(c.first), c.second);
    }
    // Vectors use the same float format inside brackets, joined by ", ".
    EXPECT_EQ(hxKobuParameter::formatVector(Imath::V3f(62, 0.25f, 1e-7f)), "[62, 0.25, 1e-07]");
}

TEST(hxKobuParameter, ConstantValuesAndInvalidExpressions) {
    const auto graph =
        makeGraph(R"(<kobu/><p type="probe"><id value="-2.7"/><value value="1 + * 2"/></p>)");
    const auto node = graph->getNode("p");
    // id is an Int parameter, so -2.7 becomes -2, truncated toward zero rather than floored to -3.
    EXPECT_EQ(node->nodeId(), -2) << "Int values truncate toward zero";
    EXPECT_FALSE(node->parameter("value")->isExpressionValid());
    // An invalid expression reads as a zero vector.
    EXPECT_EQ(node->parameter("value")->constantValue(), Imath::V3d(0.0));
    EXPECT_EQ(node->parameter("ignore")->boolValue(), false);
    // ignore's default of false is written into the document as the text "false".
    EXPECT_STREQ(parameterElement(graph, "p", "ignore").attribute("value").value(), "false");
}

}  // namespace

// Each text is a value expression read through constantInt. Results past the int range clamp to
// its limits, and 0 / 0 (not a number) gives 0.
TEST(hxKobuParameter, IntegerReadsSaturateInsteadOfOverflowing) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"3e9", 2147483647}, {"-3e9", -2147483647 - 1},     {"7.9", 7},
                 {"-7.9", -7},        {"1e300 * 1e300", 2147483647}, {"0 / 0", 0}};
    for (const auto& c : cases) {
        const auto graph = kobu_test::makeGraph(
            std::string(R"(<kobu/><p type="probe"><value value=")") + c.text + R"("/></p>)");
        EXPECT_EQ(graph->getNode("p")->parameter("value")->constantInt(), c.expected) << c.text;
    }
}
