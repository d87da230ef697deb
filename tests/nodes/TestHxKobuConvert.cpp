/*
 * Tests the convert node in both directions: strands to fibres, and fibres back to a strand
 * system. `convertGraph` imports a groom of three upright strands (id 1) and a ground quad mesh
 * (id 2) by object name. It then appends the nodes under test and makes the requested node the
 * root. The checks cover per-fibre vertex counts, ids, strandu, binding to the mesh, export
 * naming, a fibres-to-strands round trip against the original groom, and the messages given when
 * the mesh input is missing.
 */
#include "nodes/hxKobuConvert.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fixtures/TestMeshes.h"
#include "ExpectNear.h"
#include "GeometryBuilders.h"
#include "NodeTestGraph.h"
#include "strands/hxKobuStrandSystem.h"

namespace {

using kobu_test::evaluateGraph;
using kobu_test::HostSettings;
using kobu_test::makeNodeGraph;
using kobu_test::valuesOf;

/// A groom of three upright curves of `points` points, 0.1 apart, rising from the unit quad in
/// z = 0.
HX::GeoObject::Ptr groom(int points = 5) {
    // The three curves rise from (0.25,0.5,0), (0.5,0.5,0) and (0.75,0.5,0) in steps of 0.1.
    kobu_test::StrandsBuilder builder("groom");
    for (int c = 1; c <= 3; ++c) {
        builder.curve(kobu_test::uprightCurve(Imath::V3f(0.25f * static_cast<float>(c), 0.5f, 0),
                                              points, 0.1f));
    }
    return builder.systemType(0).build();
}

/// Imports the groom (id 1) and the ground quad (id 2); `nodes` adds the nodes under test.
hxKobuGraph::Ptr convertGraph(const std::string& root, const std::string& nodes,
                              int groomPoints = 5) {
    const std::string xml =
        "<kobu root=\"" + root +
        "\"/>"
        "<groom1 type=\"import\"><id value=\"1\"/><type value=\"1\"/><geometry value=\"groom\"/>"
        "</groom1>"
        "<ground1 type=\"import\"><id value=\"2\"/><geometry value=\"ground\"/></ground1>" +
        nodes;
    // Objects are added by name after the graph is built; the import nodes find them through their
    // "geometry" value.
    auto graph = makeNodeGraph(xml, {});
    graph->addObject(kobu_test::quadMesh("ground"));
    graph->addObject(groom(groomPoints));
    return graph;
}

const std::string kToFibres =
    "<toFibres type=\"convert\"><id value=\"3\"/><input0 value=\"1\"/><input1 value=\"2\"/>"
    "</toFibres>";

TEST(hxKobuConvert, StrandsBecomeFibres) {
    // Curves are stored with their repeated ends, which the groom drops: its strands have five
    // points either way, and the fibres get the repeated ends back.
    for (const int repeatEnds : {0, 1}) {
        HostSettings host;
        host.repeatEnds = repeatEnds;
        // With repeated ends the stored curves have 7 points: the first and last are doubled, so
        // the groom still reads 5.
        const auto result =
            evaluateGraph(convertGraph("toFibres", kToFibres, 5 + 2 * repeatEnds), host);
        const int perFibre = 5 + 2 * repeatEnds;
        EXPECT_EQ(valuesOf<std::int32_t>(result, "groom_fur", "numVertices"),
                  std::vector<std::int32_t>(3, perFibre));
        EXPECT_EQ(valuesOf<float>(result, "groom_fur", "id"), (std::vector<float>{0, 1, 2}));
        const auto strandu = valuesOf<float>(result, "groom_fur", "strandu");
        ASSERT_EQ(strandu.size(), static_cast<std::size_t>(3 * perFibre));
        // Only the last fibre's strandu is compared. With repeated ends it gains a leading 0 and a
        // trailing 1.0 around the same five values.
        const std::vector<float> expected =
            repeatEnds == 0 ? std::vector<float>{0.0f, 0.2f, 0.4f, 0.6f, 0.8f}
                            : std::vector<float>{0.0f, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
        EXPECT_EQ(std::vector<float>(strandu.end() - perFibre, strandu.end()), expected);
        // The groom is bound to the mesh: each fibre is its strand moved so that it starts on
        // the surface (with repeated ends the strand's first point is 0.1 above it).
        const auto positions = valuesOf<Imath::V3f>(result, "groom_fur", "P");
        // Index perFibre is the second fibre's root, which sits on the surface at x 0.5. The last
        // point is the third fibre's tip, 4 steps of 0.1 above (0.75,0.5,0).
        kobu_test::expectNear(positions[static_cast<std::size_t>(perFibre)],
                              Imath::V3f(0.5f, 0.5f, 0.0f));
        kobu_test::expectNear(positions.back(), Imath::V3f(0.75f, 0.5f, 0.4f));
        EXPECT_EQ(result->exportName(HX::Fibres, "id"), "fur_id");
        EXPECT_EQ(result->importedSourceCount(), 1);
    }
}

TEST(hxKobuConvert, GroomToFibresToStrandsRoundTrip) {
    const std::string nodes =
        kToFibres +
        "<toStrands type=\"convert\"><id value=\"4\"/><input0 value=\"3\"/>"
        "<conversion value=\"1\"/><radiusOfInfluence value=\"0.75\"/></toStrands>";
    // The second convert node (id 4) takes the fibres from node 3, with conversion 1 and a radius
    // of influence of 0.75, and becomes the root.
    const auto result = evaluateGraph(convertGraph("toStrands", nodes));
    const auto system = result->strandSystem();
    ASSERT_TRUE(system);
    EXPECT_EQ(system->name(), "groom_fur_strands");
    EXPECT_FLOAT_EQ(system->radiusOfInfluence(), 0.75f);
    EXPECT_EQ(system->surface()->mesh()->name(), "ground");
    // The reference is a strand system built straight from a fresh copy of the same groom, and the
    // round trip must match it point for point.
    const hxKobuStrandSystem original(*groom(), 0);
    ASSERT_EQ(system->strandCount(), original.strandCount());
    for (std::size_t j = 0; j < original.strandCount(); ++j) {
        const auto& points = system->strand(j).points();
        ASSERT_EQ(points.size(), original.strand(j).points().size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            kobu_test::expectNear(points[k], original.strand(j).points()[k]);
        }
    }
    EXPECT_EQ(result->objectCount(), 0) << "the fibres stay upstream";
}

TEST(hxKobuConvert, ReportsMissingMeshes) {
    struct Case {
        std::string nodes;
        std::string message;
    };
    // The first case leaves input 1 unconnected. The second sets conversion 1, still with only
    // input 0, and gets a different message.
    const Case cases[] = {
        {"<toFibres type=\"convert\"><id value=\"3\"/><input0 value=\"1\"/></toFibres>",
         "Please make sure an object is connected to the second input."},
        {"<toFibres type=\"convert\"><id value=\"3\"/><input0 value=\"1\"/>"
         "<conversion value=\"1\"/></toFibres>",
         "No input mesh objects."},
    };
    for (const Case& c : cases) {
        const auto graph = convertGraph("toFibres", c.nodes);
        const auto result = evaluateGraph(graph);
        // The leading ") " matches the end of the node label that prefixes every message, so the
        // message must directly follow it.
        EXPECT_NE(graph->errorText().find(") " + c.message), std::string::npos)
            << graph->errorText();
        // On either error the node produces no objects.
        EXPECT_EQ(result->objectCount(), 0);
    }
}

}  // namespace
