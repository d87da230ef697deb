/*
 * Tests the clumping node, which pulls fibres onto nearby clump fibres given on a second input.
 * Each test builds graph XML with fibres on a "prepared" node (id 1), clump sources on a "sources"
 * node (id 2) and the clumping node (id 3). The `clump` helper evaluates that graph through a node
 * factory that serves the given objects for both input types. It also captures standard output so
 * that info messages can be checked next to error text. The cases cover gathering within a fibre's
 * length, parameter sets that leave fibres unmoved, shortening to the clump length, sources that
 * are missing or empty, fibres lacking attributes clumping reads, and results that do not depend
 * on thread count.
 */
#include "nodes/hxKobuClumping.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <ImathRandom.h>
#include <boost/format.hpp>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "ExpectNear.h"
#include "FollowerTestCurves.h"
#include "GeometryBuilders.h"
#include "NodeTestGraph.h"

namespace {

using Imath::V3f;
using kobu_test::evaluateGraph;
using kobu_test::makeNodeGraph;
using kobu_test::valuesOf;

/// Fibres (id 1, a "prepared" node) and clump sources (id 2, a "sources" node), and the
/// clumping node (id 3) with `parameters` as root.
std::string clumpingGraph(const std::string& parameters = "", bool connectSources = true) {
    // %1% becomes the input1 element only when connectSources is set. %2% pastes the caller's
    // parameter elements inside the clump element, after the inputs.
    return (boost::format(R"(<kobu root="clump" seed="5"/>
        <fib type="prepared"><id value="1"/></fib>
        <sources type="sources"><id value="2"/></sources>
        <clump type="clumping"><id value="3"/><input0 value="1"/>%1%%2%</clump>)") %
            (connectSources ? R"(<input1 value="2"/>)" : "") % parameters)
        .str();
}

/// Fibres with a stored "length" as Grow gives them.
HX::GeoObject::Ptr fibresWithLengths(const std::vector<std::vector<V3f>>& curves) {
    kobu_test::FibresBuilder builder("fib");
    std::vector<float> lengths;
    for (const auto& curve : curves) {
        builder.fibre(curve);
        // The stored length is the sum of segment lengths: a straight curve of 3 points with unit
        // steps stores 2.
        float length = 0.0f;
        for (float segment : kobu_test::segmentLengths(curve)) {
            length += segment;
        }
        lengths.push_back(length);
    }
    auto fibres = builder.build();
    kobu_test::setValues(*fibres, "length", lengths);
    return fibres;
}

/// One clump fibre along +z from the origin, 2 long.
HX::GeoObject::Ptr clumpAlongZ() {
    // Three points with step (0,0,1) give (0,0,0), (0,0,1), (0,0,2), so the clump is 2 long.
    return kobu_test::FibresBuilder("clumps")
        .fibre(kobu_test::straight(V3f(0.0f), V3f(0.0f, 0.0f, 1.0f), 3))
        .build();
}

/// What one clumping evaluation gave: the fibres' points and lengths, and what was said.
struct Clumped {
    std::vector<V3f> points;
    std::vector<float> lengths;
    std::string errors;
    std::string infos;
};

/// Evaluates `xml` with `fibres` on the "prepared" node and `sources` on the "sources" node.
Clumped clump(const std::string& xml, const HX::GeoObject::Ptr& fibres,
              const HX::GeoObject::Ptr& sources) {
    // The factory serves "prepared" and "sources" from the same test node class, each holding just
    // one object. Every other node type comes from createKobuNode.
    const auto graph = std::make_shared<hxKobuGraph>(
        [fibres, sources](const std::string& type) -> hxKobuNode::Ptr {
            if (type == "prepared" || type == "sources") {
                auto node = std::make_shared<kobu_test::PreparedObjectsNode>(
                    std::vector<HX::GeoObject::Ptr>{type == "prepared" ? fibres : sources},
                    nullptr);
                node->setType(type, generatorNode().createsOutput().buildsWholeOutput());
                return node;
            }
            return createKobuNode(type);
        });
    graph->properties().load_string(xml.c_str());
    std::ostringstream captured;
    // Info messages are written to std::cout, so the stream buffer is swapped for `captured`
    // during evaluation and restored afterwards.
    std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
    const auto result = evaluateGraph(graph);
    std::cout.rdbuf(original);
    return {valuesOf<V3f>(result, "fib", "P"), valuesOf<float>(result, "fib", "length"),
            graph->errorText(), captured.str()};
}

TEST(hxKobuClumping, GathersFibresWithinTheirLengthOntoTheClump) {
    // Without a random distance the first fibre, rooted at the clump's root, is turned fully
    // onto the clump curve; the second lies farther from it than its own length and is left
    // alone, its stored length too.
    auto fibres = fibresWithLengths({kobu_test::straight(V3f(0.0f), V3f(1, 0, 0), 3),
                                     kobu_test::straight(V3f(3.0f, 0, 0), V3f(1, 0, 0), 3)});
    // The first fibre is rooted at the clump root, 0 away. The second is rooted at x = 3, and 3 is
    // more than its stored 2.5, so it stays out of reach.
    kobu_test::setValues<float>(*fibres, "length", {2.0f, 2.5f});
    const Clumped result =
        clump(clumpingGraph(R"(<maxDistance value="0"/>)"), fibres, clumpAlongZ());
    EXPECT_EQ(result.errors, "");
    ASSERT_EQ(result.points.size(), 6u);
    // With maxDistance 0 the gathered fibre lands exactly on the clump's points (0,0,1) and
    // (0,0,2).
    kobu_test::expectNear(result.points[1], V3f(0.0f, 0.0f, 1.0f));
    kobu_test::expectNear(result.points[2], V3f(0.0f, 0.0f, 2.0f));
    for (int k = 0; k < 3; ++k) {
        // Exact equality: the out-of-reach fibre's points and stored length pass through
        // unchanged, not merely recomputed.
        EXPECT_EQ(result.points[3 + k], V3f(3.0f + static_cast<float>(k), 0.0f, 0.0f));
    }
    ASSERT_EQ(result.lengths.size(), 2u);
    EXPECT_NEAR(result.lengths[0], 2.0f, 1e-5f);
    EXPECT_EQ(result.lengths[1], 2.5f);
}

TEST(hxKobuClumping, DistanceOfOneAndZeroWeightGatherNothing) {
    auto fibres = fibresWithLengths({kobu_test::straight(V3f(0.0f), V3f(1, 0, 0.5f), 4)});
    const auto original = fibres->findAttribute<V3f>("P")->values();
    // Each parameter set must leave every point within 1e-6. The sets are a distance range pinned
    // at 1, a weight of 0, and a weight of 0 with full weight randomness and maintainLength off.
    for (const char* parameters :
         {R"(<minDistance value="1"/><maxDistance value="1"/>)", R"(<weight value="0"/>)",
          R"(<weightRandom value="1"/><weight value="0"/><maintainLength value="false"/>)"}) {
        const Clumped result = clump(clumpingGraph(parameters), fibres, clumpAlongZ());
        ASSERT_EQ(result.points.size(), original.size()) << parameters;
        for (std::size_t k = 0; k < original.size(); ++k) {
            kobu_test::expectNear(result.points[k], original[k], 1e-6f);
        }
    }
}

TEST(hxKobuClumping, ConformIfLongerShortensToTheClumpLength) {
    // A fibre of length 4 along +z over a clump of length 2: shortened to 2 along the same
    // direction, then gathered onto the clump it already follows.
    auto fibres = fibresWithLengths({kobu_test::straight(V3f(0.0f), V3f(0, 0, 2), 3)});
    // lengthHandling 1 shortens a fibre longer than its clump: the fibre of length 4 ends at
    // (0,0,2) with a stored length of 2.
    const Clumped result =
        clump(clumpingGraph(R"(<lengthHandling value="1"/><maxDistance value="0"/>)"), fibres,
              clumpAlongZ());
    ASSERT_EQ(result.points.size(), 3u);
    kobu_test::expectNear(result.points[2], V3f(0.0f, 0.0f, 2.0f));
    EXPECT_NEAR(result.lengths[0], 2.0f, 1e-5f);
}

TEST(hxKobuClumping, MissingClumpSourcesAreAnnouncedAndPassTheFibresOn) {
    const std::string message = "No fibres found in second input, clumping will be ignored.";
    auto fibres = fibresWithLengths({kobu_test::straight(V3f(0.0f), V3f(1, 0, 0), 3)});
    const auto original = fibres->findAttribute<V3f>("P")->values();
    auto strands = kobu_test::StrandsBuilder("clumps").curve({V3f(0.0f), V3f(0, 0, 1)}).build();
    struct Case {
        const char* name;
        HX::GeoObject::Ptr sources;
        bool announced;
    };
    // Both kinds of source leave the fibres untouched and raise no error. Only a strands object
    // that is not fibres prints the info message; an empty fibres object passes silently.
    const Case cases[] = {
        {"strands, not fibres", strands, true},
        {"fibres without any", kobu_test::FibresBuilder("clumps").build(), false},
    };
    for (const Case& c : cases) {
        const Clumped result = clump(clumpingGraph(), fibres, c.sources);
        EXPECT_EQ(result.errors, "") << c.name;
        EXPECT_EQ(result.points, original) << c.name;
        EXPECT_EQ(result.infos.find(message) != std::string::npos, c.announced)
            << c.name << ": " << result.infos;
    }
}

TEST(hxKobuClumping, FibresWithoutWhatClumpingReadsAreReported) {
    struct Case {
        const char* attribute;
        const char* what;
    };
    const Case cases[] = {{"Pref", "\"Pref\" for every fibre"},
                          {"length", "\"length\" for every fibre"},
                          {"strandu", "\"strandu\" for every vertex"}};
    for (const Case& c : cases) {
        auto fibres = fibresWithLengths({kobu_test::straight(V3f(0.0f), V3f(1, 0, 0), 3)});
        // Removing any one of the three attributes makes the node fail for the whole object. Its
        // error text names the node, the fibre object and what is missing, and nothing is output.
        fibres->removeAttribute(c.attribute);
        const Clumped result = clump(clumpingGraph(), fibres, clumpAlongZ());
        EXPECT_EQ(result.errors, std::string("( clump in None ) Fibres fib have no ") + c.what +
                                     ", so they cannot be gathered into clumps.\n");
        EXPECT_TRUE(result.points.empty());
    }
}

TEST(hxKobuClumping, SameFibresWithOneThreadAndWithAllThreads) {
    Imath::Rand32 random(4);
    std::vector<std::vector<V3f>> curves;
    // Each curve starts with one root point, and the loop adds 3 + f % 8 more, so curves have 4 to
    // 11 points and differ in size across the work split.
    for (int f = 0; f < 3000; ++f) {
        std::vector<V3f> curve = {V3f(random.nextf(-2, 2), random.nextf(-2, 2), 0.0f)};
        for (int k = 1; k < 4 + f % 8; ++k) {
            curve.push_back(curve.back() + V3f(random.nextf(-0.2f, 0.2f), 0.1f, 0.3f));
        }
        curves.push_back(curve);
    }
    kobu_test::FibresBuilder sources("clumps");
    for (int c = 0; c < 60; ++c) {
        const V3f root(random.nextf(-2, 2), random.nextf(-2, 2), 0.0f);
        sources.fibre({root, root + V3f(0.1f, 0.0f, 1.0f), root + V3f(0.3f, 0.2f, 2.0f)});
    }
    const auto fibres = fibresWithLengths(curves);
    const auto clumpSources = sources.build();
    const std::string xml = clumpingGraph(
        R"(<twist value="0.5"/><flyAway value="0.2"/><weightRandom value="0.3"/>)"
        R"(<attractionBias value="0.4"/><lengthHandling value="1"/><space value="1"/>)");
    Clumped serial;
    {
        // global_control caps TBB at one worker only while it is in scope. The braces end it
        // before the parallel run below.
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = clump(xml, fibres, clumpSources);
    }
    ASSERT_EQ(serial.points.size(), fibres->findAttribute<V3f>("P")->values().size());
    // This proves the settings actually move fibres, so the serial and parallel comparison below
    // is not trivially equal.
    EXPECT_NE(serial.points, fibres->findAttribute<V3f>("P")->values());
    const Clumped parallel = clump(xml, fibres, clumpSources);
    EXPECT_EQ(parallel.points, serial.points);
    EXPECT_EQ(parallel.lengths, serial.lengths);
}

}  // namespace
