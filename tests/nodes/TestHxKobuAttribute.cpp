/*
 * Runs the attribute node through small node graphs and checks what it writes onto fibres and
 * points. The tests cover where values land for each detail class, short and empty fibres,
 * particles, replacing an attribute of the same name, scaling by a sampled groom, export-name
 * mapping, and renderer attributes such as root, tangent, curve basis and face index. Each test
 * builds its input with a builder, wraps the node in a graph with shapingGraph or nodeXml plus
 * makeNodeGraph, evaluates it (optionally with HostSettings) and reads the attribute back with
 * valuesOf.
 */
#include "nodes/hxKobuAttribute.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <boost/format.hpp>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "ExpectNear.h"
#include "GeometryBuilders.h"
#include "ShapingNodeGraph.h"

namespace {

using kobu_test::evaluateGraph;
using kobu_test::expectNear;
using kobu_test::HostSettings;
using kobu_test::makeNodeGraph;
using kobu_test::ParameterValues;
using kobu_test::shapingGraph;
using kobu_test::uprightCurve;
using kobu_test::valuesOf;

/// Two upright fibres of 4 and 3 vertices ("strandu" 0, 1/3, 2/3, 1 and 0, 0.5, 1), ids 100
/// and 101.
HX::GeoObject::Ptr twoFibres() {
    // The two fibres have 7 vertices in all, which is why per-vertex results below have 7 entries
    // and the prefilled vector attribute in the replacement test has 7 values.
    return kobu_test::FibresBuilder()
        .fibre(uprightCurve(Imath::V3f(0.0f), 4))
        .fibre(uprightCurve(Imath::V3f(1, 0, 0), 3))
        .build();
}

// The map is taken by value, so each case's own parameters stay untouched; every test reads the
// result back under the name "clumpiness" set here.
ParameterValues withAttribute(ParameterValues parameters) {
    parameters["attribute"] = "clumpiness";
    return parameters;
}

TEST(hxKobuAttribute, DetailClassesLayOutTheValues) {
    const float third = 1.0f / 3.0f;
    struct Case {
        const char* name;
        ParameterValues parameters;
        int varyingInterp;
        std::vector<float> floats;
        std::vector<Imath::V3f> vectors;
    };
    // Per fibre, "uniform" keeps the first component of the default (0.5, or the fibre's id 100
    // and 101). With varyingInterp 1, "varying" keeps n − 2 values per fibre: 2 for the
    // four-vertex fibre (strandu 0 and 1/3 plus 100) and 1 for the three-vertex one (101), so 3 in
    // all. "constant" gives a single value for the whole object.
    const Case cases[] = {
        {"uniform", {{"default", "[0.5, 0, 0]"}}, 0, {0.5f, 0.5f}, {}},
        {"uniform, per fibre", {{"default", "[$id, 0, 0]"}}, 0, {100, 101}, {}},
        {"vertex",
         {{"default", "$strandu"}, {"detail", "1"}},
         0,
         {0, third, 2 * third, 1, 0, 0.5f, 1},
         {}},
        {"varying without varying interpolation is per vertex",
         {{"default", "$strandu"}, {"detail", "2"}},
         0,
         {0, third, 2 * third, 1, 0, 0.5f, 1},
         {}},
        {"varying: the first n - 2 vertices",
         {{"default", "$strandu + $id"}, {"detail", "2"}},
         1,
         {100, 100 + third, 101},
         {}},
        {"constant", {{"default", "[0.25, 7, 7]"}, {"detail", "3"}}, 0, {0.25f}, {}},
        {"vector per vertex",
         {{"default", "$P"}, {"detail", "1"}, {"type", "1"}},
         0,
         {},
         {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2}}},
        {"vector constant",
         {{"default", "[1, 2, 3]"}, {"detail", "3"}, {"type", "1"}},
         0,
         {},
         {{1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSettings host;
        host.varyingInterp = c.varyingInterp;
        const auto graph =
            makeNodeGraph(shapingGraph("attribute", withAttribute(c.parameters)), {twoFibres()});
        const auto result = evaluateGraph(graph, host);
        EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
        // Both the float and the vector view are read, so each case also checks that the other
        // type is absent, which confirms the node wrote the attribute in exactly one type.
        const auto floats = valuesOf<float>(result, "fibres", "clumpiness");
        const auto vectors = valuesOf<Imath::V3f>(result, "fibres", "clumpiness");
        ASSERT_EQ(floats.size(), c.floats.size());
        ASSERT_EQ(vectors.size(), c.vectors.size());
        for (std::size_t k = 0; k < floats.size(); ++k) {
            EXPECT_NEAR(floats[k], c.floats[k], 1e-5f) << "value " << k;
        }
        for (std::size_t k = 0; k < vectors.size(); ++k) {
            expectNear(vectors[k], c.vectors[k]);
        }
    }
}

TEST(hxKobuAttribute, ShortFibresGetNoValuesTheyCannotHave) {
    // Fibres of 3, 1 and 0 vertices; the empty one ends the object, so its root index is past
    // the last vertex and must not be bound.
    const auto fibres = kobu_test::FibresBuilder()
                            .fibre(uprightCurve(Imath::V3f(0.0f), 3))
                            .fibre({{1, 0, 0}})
                            .fibre({})
                            .build();
    struct Case {
        const char* name;
        std::string detail;
        int varyingInterp;
        std::vector<float> expected;
    };
    // Uniform gives one value per fibre, the empty one included, and that one reads 0. Vertex
    // gives 3 + 1 + 0 = 4 values, the lone vertex reading 101 at strandu 0. Varying with
    // interpolation gives 3 − 2 = 1 value and none for the shorter fibres.
    const Case cases[] = {
        {"uniform", "0", 0, {100, 101, 0}},
        {"vertex", "1", 0, {100, 100.5f, 101, 101}},
        {"varying", "2", 1, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSettings host;
        host.varyingInterp = c.varyingInterp;
        const auto graph = makeNodeGraph(
            shapingGraph("attribute",
                         withAttribute({{"default", "$id + $strandu"}, {"detail", c.detail}})),
            {fibres});
        const auto result = evaluateGraph(graph, host);
        EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
        EXPECT_EQ(valuesOf<float>(result, "fibres", "clumpiness"), c.expected);
    }
}

// Ids 7 and 8 give $id * 2 = 14 and 16. With addRootPosition each point's root is its own
// position, exported as surf_P.
TEST(hxKobuAttribute, PointsGetOneValueEachAndAreTheirOwnRoots) {
    auto points = kobu_test::ParticlesBuilder("points")
                      .point({1, 2, 3}, {0, 0, 1}, 7)
                      .point({4, 5, 6}, {0, 0, 1}, 8)
                      .build();
    const auto result = evaluateGraph(makeNodeGraph(
        shapingGraph(
            "attribute",
            withAttribute({{"default", "$id * 2"}, {"detail", "1"}, {"addRootPosition", "true"}})),
        {points}));
    EXPECT_EQ(valuesOf<float>(result, "points", "clumpiness"), (std::vector<float>{14, 16}));
    EXPECT_EQ(valuesOf<Imath::V3f>(result, "points", "root"),
              (std::vector<Imath::V3f>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(result->exportName(HX::Particles, "root"), "surf_P");
}

// A vector "clumpiness" is set up first; afterwards only the node's float version of 2 values
// remains, so the node replaces a same-named attribute of another type rather than adding a second
// one.
TEST(hxKobuAttribute, ReplacesAnAttributeOfTheSameName) {
    auto fibres = twoFibres();
    kobu_test::setValues(*fibres, "clumpiness", std::vector<Imath::V3f>(7, Imath::V3f(9.0f)));
    const auto result = evaluateGraph(makeNodeGraph(
        shapingGraph("attribute", withAttribute({{"default", "[0.5, 0, 0]"}})), {fibres}));
    EXPECT_EQ(valuesOf<float>(result, "fibres", "clumpiness"), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(result->getObject("fibres")->findAttribute<Imath::V3f>("clumpiness"), nullptr);
}

/// A groom of strands the same distance either side of the root of an upright fibre at the
/// origin, so that each has the same influence weight, with "clumpiness" `values`.
HX::GeoObject::Ptr groom(const std::vector<float>& values) {
    // Roots alternate between y = +1 and y = −1 around the fibre root at the origin, so every
    // strand sits at distance 1 and carries the same weight.
    kobu_test::StrandsBuilder builder("fur");
    for (std::size_t j = 0; j < values.size(); ++j) {
        const Imath::V3f root(0.0f, j % 2 == 0 ? 1.0f : -1.0f, 0.0f);
        builder.curve({root, root + Imath::V3f(0, 0, 1)});
    }
    return builder.guideSet(10.0f, 10.0f, 10.0f)
        .systemType(0)
        .values("clumpiness", values)
        .values("density", std::vector<float>(values.size(), 1.0f))
        .build();
}

TEST(hxKobuAttribute, SampledGroomScalesTheValues) {
    struct Case {
        const char* name;
        std::vector<float> strandValues;
        std::string sampleGroom;
        std::string groomAttribute;
        float expected;
    };
    // The default 0.5 is scaled by the weighted groom value: one strand of 3 gives 1.5, and
    // strands of 1 and 4 weighted alike give 0.5 · 2.5 = 1.25. Without sampling, or when the groom
    // lacks the named attribute, 0.5 is left as it is.
    const Case cases[] = {
        {"one strand", {3.0f}, "true", "clumpiness", 1.5f},
        {"two strands, weighted alike", {1.0f, 4.0f}, "true", "clumpiness", 1.25f},
        {"not sampled", {3.0f}, "false", "clumpiness", 0.5f},
        {"groom without the attribute", {3.0f}, "true", "nosuch", 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The attribute node, with id 3, lists nodes 1 and 2 as its inputs: the prepared fibres
        // and a groom imported from the geometry named "fur".
        const std::string xml =
            "<kobu root=\"shape\"/><prepared type=\"prepared\"><id value=\"1\"/></prepared>"
            "<groom type=\"import\"><id value=\"2\"/><geometry value=\"fur\"/><type "
            "value=\"1\"/></groom>" +
            kobu_test::nodeXml("shape", "attribute", 3, {1, 2},
                               withAttribute({{"default", "[0.5, 0, 0]"},
                                              {"sampleGroom", c.sampleGroom},
                                              {"groomAttribute", c.groomAttribute}}));
        const auto graph = makeNodeGraph(
            xml, {kobu_test::FibresBuilder().fibre(uprightCurve({0, 0, 0}, 3)).build()});
        // The groom object is added under the name "fur", the geometry value the import node asks
        // for.
        graph->addObject(groom(c.strandValues));
        const auto values = valuesOf<float>(evaluateGraph(graph), "fibres", "clumpiness");
        EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
        ASSERT_EQ(values.size(), 1u);
        EXPECT_NEAR(values[0], c.expected, 1e-5f);
    }
}

TEST(hxKobuAttribute, MappingRecordsExportNames) {
    struct Case {
        const char* name;
        ParameterValues parameters;
        std::string attribute, exportName, error;
    };
    // The second case sets no "attribute" parameter, so it maps the existing "N" and writes no
    // clumpiness values. In the third case the missing source leaves no export name and an error
    // message, while the node still writes its attribute.
    const Case cases[] = {
        {"both names empty: the new attribute as itself", withAttribute({}), "clumpiness",
         "clumpiness", ""},
        {"an existing attribute under a new name",
         {{"attributeformap", "N"}, {"mapping", "surf_normal"}},
         "N",
         "surf_normal",
         ""},
        {"a missing attribute", withAttribute({{"attributeformap", "nosuch"}}), "nosuch", "",
         "( shape in None ) nosuch is missing for mapping.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterValues parameters = c.parameters;
        parameters["addMapping"] = "true";
        const auto graph = makeNodeGraph(shapingGraph("attribute", parameters), {twoFibres()});
        const auto result = evaluateGraph(graph);
        EXPECT_EQ(graph->errorText(), c.error);
        EXPECT_EQ(result->exportName(HX::Fibres, c.attribute), c.exportName);
        // Whether "clumpiness" values are expected depends only on whether the case asked for an
        // attribute, not on how the mapping turned out.
        EXPECT_EQ(valuesOf<float>(result, "fibres", "clumpiness").size(),
                  c.parameters.count("attribute") ? 2u : 0u)
            << "the node's other work stands";
    }
}

TEST(hxKobuAttribute, GeometricAttributesForRenderers) {
    // An L-shaped fibre: by its mirror symmetry the tangent at the corner is the diagonal. At
    // the root the chord runs from the root to the Catmull-Rom point at 0.1 of the first
    // segment (end points repeated): (-0.0045, 0, 0.064); at the tip, its mirror image.
    auto fibres = kobu_test::FibresBuilder()
                      .fibre({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}})
                      .fibre(uprightCurve({5, 0, 0}, 2))
                      .build();
    const auto graph = makeNodeGraph(
        shapingGraph("attribute",
                     {{"addRootPosition", "true"}, {"addTangent", "true"}, {"curveBasis", "2"}}),
        {fibres});
    const auto result = evaluateGraph(graph);
    EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
    EXPECT_EQ(valuesOf<Imath::V3f>(result, "fibres", "root"),
              (std::vector<Imath::V3f>{{0, 0, 0}, {5, 0, 0}}));
    EXPECT_EQ(result->exportName(HX::Fibres, "root"), "surf_P");
    const auto tangents = valuesOf<Imath::V3f>(result, "fibres", "tangent");
    // One tangent per vertex: 3 for the L-shaped fibre and 2 for the upright one.
    ASSERT_EQ(tangents.size(), 5u);
    // Chords of 0.1 magnify the rounding of points away from the origin.
    constexpr float kTolerance = 1e-4f;
    expectNear(tangents[0], Imath::V3f(-0.0045f, 0, 0.064f).normalized(), kTolerance);
    expectNear(tangents[1], Imath::V3f(1, 0, 1) / std::sqrt(2.0f), kTolerance);
    expectNear(tangents[2], Imath::V3f(0.064f, 0, -0.0045f).normalized(), kTolerance);
    expectNear(tangents[3], {0, 0, 1}, kTolerance);
    expectNear(tangents[4], {0, 0, 1}, kTolerance);
    // A curveBasis parameter of 2 is stored as 1, as the next test also shows.
    EXPECT_EQ(valuesOf<std::int32_t>(result, "fibres", "curveBasis"), std::vector<std::int32_t>{1});
}

TEST(hxKobuAttribute, CurveBasisAndFaceIndex) {
    auto points = kobu_test::ParticlesBuilder("points").point({1, 2, 3}, {0, 0, 1}, 7).build();
    const auto faces = points->getAttribute("faceindex");
    // The face index is marked internal first, so the node's export has to clear that flag.
    faces->setFlags(faces->flags() | HX::AttributeBase::kInternalFlag);
    const struct {
        const char* basis;
        std::vector<std::int32_t> expected;
    } cases[] = {{"0", {}}, {"1", {0}}, {"2", {1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.basis);
        const auto result = evaluateGraph(makeNodeGraph(
            shapingGraph("attribute", {{"curveBasis", c.basis}, {"addFaceIndex", "true"}}),
            {points}));
        EXPECT_EQ(valuesOf<std::int32_t>(result, "points", "curveBasis"), c.expected);
        EXPECT_FALSE(result->getObject("points")->getAttribute("faceindex")->isInternal());
        EXPECT_EQ(result->exportName(HX::Particles, "faceindex"), "faceindex");
    }
}

TEST(hxKobuAttribute, SameValuesWithOneThread) {
    // 3000 fibres of 6 vertices with varying interpolation keep 6 − 2 = 4 values each, which is
    // the 12000 checked below.
    const auto fibres = kobu_test::uprightFibres(3000, 6);
    const auto xml = shapingGraph("attribute", withAttribute({{"default", "[$strandu * $id, 0, 0]"},
                                                              {"detail", "2"},
                                                              {"addTangent", "true"}}));
    HostSettings host;
    host.varyingInterp = 1;
    const auto run = [&] {
        const auto result = evaluateGraph(makeNodeGraph(xml, {fibres}), host);
        return std::make_pair(valuesOf<float>(result, "fibres", "clumpiness"),
                              valuesOf<Imath::V3f>(result, "fibres", "tangent"));
    };
    // The result is declared outside the block so that it outlives the global_control, which
    // limits parallelism only while it exists; the second run then uses the default thread count
    // and must match exactly.
    decltype(run()) serial;
    {
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = run();
    }
    ASSERT_EQ(serial.first.size(), 3000u * 4u);
    EXPECT_EQ(run(), serial);
}

}  // namespace
