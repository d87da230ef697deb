/*
 * Tests node evaluation through small graphs of the test node types. These are a "source" that
 * makes fibres and a "probe" that writes its value expression into a "result" attribute and
 * records what it saw. There is also a two-input "pair" and a "failing" node that reports an
 * error. sourceToProbe wires source id 1 into probe id 2 with chosen probe parameters and fibre
 * count. The tests cover expression variables, seeds, evaluation modes, ignore, missing or failed
 * inputs, group filters, cycles, thread-count independence and renaming.
 */
#include <string>

#include <boost/format.hpp>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "TestNodeTypes.h"

namespace {

using kobu_test::floats;
using kobu_test::makeGraph;

// source (id 1) -> probe (id 2), with the probe's extra parameter elements in `probeParams`.
std::string sourceToProbe(const std::string& probeParams, int count = 4) {
    // %1% is the fibre count, and %2% is the extra parameter elements spliced into the probe
    // element after its input0.
    return (boost::format(R"(<kobu root="probe"/>
        <source type="source"><id value="1"/><count value="%1%"/></source>
        <probe type="probe"><id value="2"/><input0 value="1"/>%2%</probe>)") %
            count % probeParams)
        .str();
}

TEST(hxKobuNode, ExpressionsSeeElementAndVertexValues) {
    // Per fibre, $width is 0, 1, 2, 3 for the default four fibres, so $width * 2 gives 0, 2, 4, 6.
    const auto perFibre = makeGraph(sourceToProbe(R"(<value value="$width * 2"/>)"))->evaluate();
    EXPECT_EQ(floats(perFibre, "fibres", "result"), (std::vector<float>{0, 2, 4, 6}));

    // perVertex evaluates once per vertex. With two fibres of three vertices, $speed runs 0 to 5
    // and fibre 1 adds 10 * 1, giving 13, 14, 15.
    const auto perVertex =
        makeGraph(
            sourceToProbe(R"(<value value="$speed + 10 * $width"/><perVertex value="true"/>)", 2))
            ->evaluate();
    EXPECT_EQ(floats(perVertex, "fibres", "result"), (std::vector<float>{0, 1, 2, 13, 14, 15}));
}

TEST(hxKobuNode, GraphVariablesHideObjectAttributes) {
    const auto graph = makeGraph(sourceToProbe(R"(<value value="$width"/>)", 3));
    // The graph variable width, set to 7, takes precedence over the fibres' own width attribute,
    // so every result is 7.
    graph->variablesObject()->createAttribute<float>("width", 1, HX::Static)->writableValues()[0] =
        7.0f;
    EXPECT_EQ(floats(graph->evaluate(), "fibres", "result"), (std::vector<float>{7, 7, 7}));
}

TEST(hxKobuNode, ExpressionErrorsAreReportedWithTheLabelAndTheNodeReturnsNothing) {
    const auto graph = makeGraph(sourceToProbe(R"(<value value="$nothing + 1"/>)"));
    const auto result = graph->evaluate();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->objectCount(), 0);
    EXPECT_TRUE(graph->hasErrors());
    // The message prefix names the node and the graph owner (None by default), followed by the
    // parameter label "Value".
    EXPECT_NE(
        graph->errorText().find(
            "( probe in None ) Error evaluating Value parameter - No variable named 'nothing'"),
        std::string::npos)
        << graph->errorText();
}

TEST(hxKobuNode, OncePerObjectValuesSeeTheObjectAndGraphVariables) {
    // scale is read once per object, at its first element, with F taken from the graph variables:
    // 10 * 2 + width 0 = 20.
    const auto graph = makeGraph(sourceToProbe(R"(<scale value="10 * $F + $width"/>)", 3));
    graph->variablesObject()->createAttribute<float>("F", 1, HX::Static)->writableValues()[0] =
        2.0f;
    graph->evaluate();
    const auto probe = std::static_pointer_cast<kobu_test::ProbeNode>(graph->getNode("probe"));
    // The first fibre's width is 0: the value is read at the object's first element.
    EXPECT_EQ(probe->scalesSeen, (std::vector<float>{20.0f}));
    EXPECT_FALSE(graph->hasErrors()) << graph->errorText();
}

TEST(hxKobuNode, OncePerObjectValuesOfAnEmptyObjectReadNothingPastItsEnd) {
    // Count 0 gives an empty fibre object, yet the once-per-object value is still computed, with
    // $width reading 0: 0 + 1 = 1.
    const auto graph = makeGraph(sourceToProbe(R"(<scale value="$width + 1"/>)", 0));
    graph->evaluate();
    const auto probe = std::static_pointer_cast<kobu_test::ProbeNode>(graph->getNode("probe"));
    EXPECT_EQ(probe->scalesSeen, (std::vector<float>{1.0f})) << "no fibre: $width reads 0";
}

TEST(hxKobuNode, AFailedObjectStillEndsTheEvaluation) {
    const auto graph = makeGraph(sourceToProbe(R"(<value value="$nothing + 1"/>)"));
    graph->evaluate();
    const auto probe = std::static_pointer_cast<kobu_test::ProbeNode>(graph->getNode("probe"));
    // The node's end-of-evaluation step ran once even though its expression failed.
    EXPECT_EQ(probe->evaluationsEnded, 1) << "state made for the evaluation must be dropped";
}

TEST(hxKobuNode, SeedsWrapInsteadOfOverflowing) {
    // The probe's seed is the graph seed plus the node id, wrapping around. 2147483647 + 5 wraps
    // to -2147483644, and -2147483648 + 4 reaches the same value without wrapping.
    const auto seedOf = [](const char* graphSeed, const char* id) {
        const auto graph = makeGraph((boost::format(R"(<kobu root="probe" seed="%1%"/>
            <source type="source"><id value="1"/></source>
            <probe type="probe"><id value="%2%"/><input0 value="1"/></probe>)") %
                                      graphSeed % id)
                                         .str());
        graph->evaluate();
        return std::static_pointer_cast<kobu_test::ProbeNode>(graph->getNode("probe"))->seedSeen;
    };
    EXPECT_EQ(seedOf("2147483647", "5"), -2147483644);
    EXPECT_EQ(seedOf("-2147483648", "4"), -2147483644);
}

TEST(hxKobuNode, EvaluationModeDecidesWhetherANodeComputes) {
    struct Case {
        int nodeMode, graphMode;
        bool computes;
    };
    // Traced cases: node mode 0 or -1 always computes. Mode 1 computes under graph mode 1 but not
    // 2, and mode 2 computes under graph mode 2 but not 0.
    const Case cases[] = {{0, 2, true}, {1, 2, false}, {2, 2, true},
                          {1, 1, true}, {2, 0, false}, {-1, 1, true}};
    for (const Case& c : cases) {
        const auto graph = makeGraph(sourceToProbe(
            (boost::format(R"(<value value="5"/><evaluation_mode value="%1%"/>)") % c.nodeMode)
                .str()));
        graph->setGlobal("evaluation_mode", c.graphMode);
        const auto result = graph->evaluate();
        ASSERT_NE(result->getObject("fibres"), nullptr)
            << "a bypassed node passes its input through";
        EXPECT_EQ(result->getObject("fibres")->hasAttribute("result"), c.computes)
            << "node mode " << c.nodeMode << ", graph mode " << c.graphMode;
    }
}

TEST(hxKobuNode, IgnorePassesThroughButGeneratorsStillCompute) {
    const auto ignoredProbe =
        makeGraph(sourceToProbe(R"(<value value="5"/><ignore value="true"/>)"))->evaluate();
    ASSERT_NE(ignoredProbe->getObject("fibres"), nullptr);
    EXPECT_FALSE(ignoredProbe->getObject("fibres")->hasAttribute("result"));

    // The ignored source still produces fibres, since it has no input to pass through.
    const auto ignoredSource = makeGraph(R"(<kobu root="source"/>
        <source type="source"><id value="1"/><ignore value="true"/></source>)")
                                   ->evaluate();
    EXPECT_NE(ignoredSource->getObject("fibres"), nullptr);
}

TEST(hxKobuNode, MissingRequiredInputsMeanNoComputation) {
    // pair has only input0 connected, so it does not compute and returns an empty container.
    const auto pair = makeGraph(R"(<kobu root="pair"/>
        <source type="source"><id value="1"/></source>
        <pair type="pair"><id value="3"/><input0 value="1"/></pair>)")
                          ->evaluate();
    EXPECT_EQ(pair->objectCount(), 0) << "a node that makes its output starts empty";

    const auto probe =
        makeGraph(R"(<kobu root="probe"/><probe type="probe"><id value="2"/></probe>)");
    const auto result = probe->evaluate();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->objectCount(), 0);
    EXPECT_FALSE(probe->hasErrors());
}

TEST(hxKobuNode, UpstreamErrorCountsAsUnconnected) {
    // failing (id 4) feeds input1, and its error leaves that input as if unconnected. pair then
    // outputs only the fibres from input0, and errorText holds only the failing node's message
    // with owner groomA.
    const auto graph = makeGraph(R"(<kobu root="pair" graph_owner="groomA"/>
        <source type="source"><id value="1"/></source>
        <failing type="failing"><id value="4"/></failing>
        <pair type="pair"><id value="3"/><input0 value="1"/><input1 value="4"/></pair>)");
    const auto result = graph->evaluate();
    EXPECT_NE(result->getObject("fibres"), nullptr);
    EXPECT_EQ(result->objectCount(), 1);
    EXPECT_EQ(graph->errorText(), "( failing in groomA ) cannot work today\n");
}

TEST(hxKobuNode, ANodeReachedTwiceIsEvaluatedTwice) {
    // Both inputs name id 1, so the source runs once for each input (runs == 2), and pair emits
    // both "fibres" and "b_fibres".
    const auto graph = makeGraph(R"(<kobu root="pair"/>
        <source type="source"><id value="1"/></source>
        <pair type="pair"><id value="3"/><input0 value="1"/><input1 value="1"/></pair>)");
    const auto result = graph->evaluate();
    EXPECT_NE(result->getObject("fibres"), nullptr);
    EXPECT_NE(result->getObject("b_fibres"), nullptr);
    EXPECT_EQ(std::static_pointer_cast<kobu_test::SourceNode>(graph->getNode("source"))->runs, 2);
}

TEST(hxKobuNode, GroupFilterLimitsTheElementsAComputationChanges) {
    // "evens" restricts the computation to fibres 0 and 2 (widths 0 and 2, giving 1 and 3), and
    // the others are left at 0. A group the object lacks, "odds", applies no filter, so all four
    // become width + 1.
    const auto grouped =
        makeGraph(sourceToProbe(R"(<value value="$width + 1"/><group value="evens"/>)"))
            ->evaluate();
    EXPECT_EQ(floats(grouped, "fibres", "result"), (std::vector<float>{1, 0, 3, 0}));
    const auto unknown =
        makeGraph(sourceToProbe(R"(<value value="$width + 1"/><group value="odds"/>)"))->evaluate();
    EXPECT_EQ(floats(unknown, "fibres", "result"), (std::vector<float>{1, 2, 3, 4}));
}

TEST(hxKobuNode, ConnectionCyclesAreReportedNotFollowed) {
    // a and b name each other as input0, so evaluation stops with an empty result and a cycle
    // message instead of following the loop.
    const auto graph = makeGraph(R"(<kobu root="a"/>
        <a type="probe"><id value="1"/><input0 value="2"/></a>
        <b type="probe"><id value="2"/><input0 value="1"/></b>)");
    const auto result = graph->evaluate();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->objectCount(), 0);
    EXPECT_NE(graph->errorText().find("cycle"), std::string::npos) << graph->errorText();
}

TEST(hxKobuNode, ResultsDoNotDependOnTheThreadCount) {
    // rand() * 0 adds nothing, so each value depends only on noise of position and width. 4000
    // fibres of three vertices give 12000 values.
    const std::string xml = sourceToProbe(
        R"(<value value="noise($P * 0.37 + $width) + rand() * 0"/><perVertex value="true"/>)",
        4000);
    std::vector<float> serial;
    {
        // Limits TBB to one thread for as long as this scope lives, which gives the serial
        // reference.
        tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = floats(makeGraph(xml)->evaluate(), "fibres", "result");
    }
    const auto parallel = floats(makeGraph(xml)->evaluate(), "fibres", "result");
    ASSERT_EQ(serial.size(), 12000u);
    EXPECT_EQ(serial, parallel);
    // Different first and last values show that noise varies across vertices, so the equality
    // check is meaningful.
    EXPECT_NE(serial.front(), serial.back());
}

TEST(hxKobuNode, SetNameRefusesAnExistingElementName) {
    const auto graph = makeGraph(
        R"(<kobu/><first type="probe"><id value="1"/></first><second type="probe"><id value="2"/></second>)");
    const auto node = graph->getNode("first");
    // "second" is taken, so the rename is refused: the name stays "first" and an error is logged.
    node->setName("second");
    EXPECT_EQ(node->name(), "first");
    EXPECT_NE(graph->errorText().find(
                  "hxKobuNode::setName : ERROR - a node named second already exists.  "
                  "Please try something else."),
              std::string::npos);
    node->setName("third");
    EXPECT_EQ(node->name(), "third");
    // A successful rename also renames the node's element in the document.
    EXPECT_TRUE(graph->properties().child("third"));
}

}  // namespace
