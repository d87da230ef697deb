/*
 * Tests the grow node, which turns each particle point into a fibre in a "<name>_grow" Fibres
 * object. The helpers build particle and strand objects and XML graphs that wire prepared points
 * (id 1) into a grow node (id 3), optionally with a groom import (id 2) on input1. Each test
 * evaluates the graph, with host settings where needed, and compares per-vertex or per-fibre
 * attributes read back by name. The cases cover vertex spacing, attribute layout and export names,
 * seeded random lengths and bias, groom scaling, empty and oversized results, group filtering,
 * inheritance, and matching output for one thread and many.
 */
#include "nodes/hxKobuGrow.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <ImathRandom.h>
#include <boost/format.hpp>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "ExpectNear.h"
#include "GeometryBuilders.h"
#include "NodeTestGraph.h"
#include "engine/hxKobuMemoryBudget.h"
#include "geo/ElementRandom.h"

namespace {

using kobu_test::evaluateGraph;
using kobu_test::HostSettings;
using kobu_test::makeNodeGraph;
using kobu_test::valuesOf;

struct SourcePoint {
    Imath::V3f position;
    Imath::V3f normal;
    float id;
};

/// A particles object as Scatter makes them: every standard per-point attribute, no motion.
HX::GeoObject::Ptr particles(const std::string& name, const std::vector<SourcePoint>& points) {
    kobu_test::ParticlesBuilder builder(name);
    for (const SourcePoint& point : points) {
        builder.point(point.position, point.normal, point.id);
    }
    return builder.build();
}

/// `count` points on a line, growing along z, with ids `firstId`, `firstId` + 1, ...
std::vector<SourcePoint> linePoints(int count, int firstId = 0) {
    // Point i sits at x = i with a +z normal and id `firstId + i`, so the default fibres rise
    // straight up from evenly spaced roots.
    std::vector<SourcePoint> points;
    for (int i = 0; i < count; ++i) {
        points.push_back({Imath::V3f(static_cast<float>(i), 0.0f, 0.0f),
                          Imath::V3f(0.0f, 0.0f, 1.0f), static_cast<float>(firstId + i)});
    }
    return points;
}

// std::map iterates keys in sorted order, so the parameter elements come out alphabetically,
// whatever order the caller wrote them in.
std::string parameters(const std::map<std::string, std::string>& values) {
    std::string xml;
    for (const auto& entry : values) {
        xml += "<" + entry.first + " value=\"" + entry.second + "\"/>";
    }
    return xml;
}

/// Points (id 1) into a grow node (id 3) that is the root; `upstream` adds nodes, such as
/// a groom import with id 2, which `growInputs` may connect.
std::string growGraph(const std::map<std::string, std::string>& growParameters,
                      const std::string& upstream = "", const std::string& growInputs = "",
                      int seed = 0) {
    // Placeholders: %1% is the seed on the root element, %2% the extra upstream nodes, and %3% the
    // extra grow inputs, placed before %4%, the grow parameters.
    return (boost::format(
                R"(<kobu root="grow" seed="%1%"/><pts type="prepared"><id value="1"/></pts>%2%
        <grow type="grow"><id value="3"/><input0 value="1"/>%3%%4%</grow>)") %
            seed % upstream % growInputs % parameters(growParameters))
        .str();
}

struct GroomStrand {
    Imath::V3f root;
    float length;
    Imath::V3f normal;
};

/// A Strands object of two-point strands rising along z, with per-strand float attributes.
HX::GeoObject::Ptr strands(const std::string& name, int systemType,
                           const std::vector<GroomStrand>& list,
                           const std::map<std::string, std::vector<float>>& perStrand = {}) {
    // Each strand gets two points, the root and the root raised by `length` along z. The system
    // type and influence count apply to the whole object, and each per-strand vector is stored
    // under its key as an attribute.
    kobu_test::StrandsBuilder builder(name);
    for (const GroomStrand& strand : list) {
        builder.curve({strand.root, strand.root + Imath::V3f(0.0f, 0.0f, strand.length)},
                      strand.normal);
    }
    builder.systemType(systemType).influences(9);
    for (const auto& entry : perStrand) {
        builder.values(entry.first, entry.second);
    }
    return builder.build();
}

TEST(hxKobuGrow, DefaultsGrowElevenEvenlySpacedVerticesAlongTheNormal) {
    const std::vector<SourcePoint> points = {{Imath::V3f(0, 0, 0), Imath::V3f(0, 0, 1), 7},
                                             {Imath::V3f(1, 0, 0), Imath::V3f(0, 3, 0), 8},
                                             {Imath::V3f(2, 0, 0), Imath::V3f(-1, 0, 0), 9}};
    HostSettings host;
    // With the host length multiplier of 2, each default fibre is 2 long. Its 10 segments put
    // vertices 0.2 apart.
    host.lengthMultiplier = 2.0f;
    const auto result =
        evaluateGraph(makeNodeGraph(growGraph({}), {particles("pts", points)}), host);

    const auto counts = valuesOf<std::int32_t>(result, "pts_grow", "numVertices");
    ASSERT_EQ(counts, (std::vector<std::int32_t>{11, 11, 11}));
    // rootID is the index of each fibre's first vertex. With 11 vertices per fibre these are 0, 11
    // and 22.
    EXPECT_EQ(valuesOf<std::int32_t>(result, "pts_grow", "rootID"),
              (std::vector<std::int32_t>{0, 11, 22}));
    EXPECT_EQ(valuesOf<float>(result, "pts_grow", "length"), (std::vector<float>{2, 2, 2}));
    const auto p = valuesOf<Imath::V3f>(result, "pts_grow", "P");
    const auto strandu = valuesOf<float>(result, "pts_grow", "strandu");
    ASSERT_EQ(p.size(), 33u);
    ASSERT_EQ(strandu.size(), 33u);
    for (std::size_t f = 0; f < 3; ++f) {
        for (std::size_t k = 0; k < 11; ++k) {
            const float distance = 0.2f * static_cast<float>(k);
            // Directions are normalised, so point 8's normal (0, 3, 0) grows along (0, 1, 0).
            // strandu runs from 0 to 1 in steps of 0.1.
            kobu_test::expectNear(p[11 * f + k],
                                  points[f].position + distance * points[f].normal.normalized());
            EXPECT_NEAR(strandu[11 * f + k], 0.1f * static_cast<float>(k), 1e-6f);
        }
    }
}

TEST(hxKobuGrow, FibresCarryThePointAttributesInTheStandardLayout) {
    auto points = particles("pts", {{Imath::V3f(0, 0, 0), Imath::V3f(0, 0, 1), 7},
                                    {Imath::V3f(1, 0, 0), Imath::V3f(1, 0, 0), 8}});
    // Point 1 moved: a quarter turn about z (x becomes y) and lifted by 5, which the graph
    // bakes into the fibre grown from it.
    points->findAttribute<Imath::V3f>("motion_offset")->writableValues()[1] = Imath::V3f(0, 0, 5);
    const float quarterTurn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::copy(quarterTurn, quarterTurn + 9,
              &points->findAttribute<float>("motion_rotation")->writableValues()[9]);
    Imath::M44f placed;
    placed.setTranslation(Imath::V3f(0, 4, 0));
    // The world matrix moves the object by 4 in y and is expected to be copied to the fibres, not
    // baked into P. Point 0's tip stays at (0, 0, 1).
    points->setWorldMatrix(placed);

    const auto graph = makeNodeGraph(growGraph({}), {points});
    const auto result = evaluateGraph(graph);
    const auto fibres = result->getObject("pts_grow");
    ASSERT_NE(fibres, nullptr);
    EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
    EXPECT_EQ(fibres->type(), HX::Fibres);
    EXPECT_EQ(fibres->getMetaData("source_object", ""), "body");
    EXPECT_EQ(fibres->worldMatrix(), placed);

    EXPECT_EQ(valuesOf<float>(result, "pts_grow", "id"), (std::vector<float>{7, 8}));
    EXPECT_EQ(valuesOf<float>(result, "pts_grow", "s"), (std::vector<float>{0.5f, 1.5f}));
    EXPECT_EQ(valuesOf<float>(result, "pts_grow", "t"), (std::vector<float>{0.25f, 1.25f}));
    EXPECT_EQ(valuesOf<float>(result, "pts_grow", "faceindex"), (std::vector<float>{0, 3}));
    // Pref and Nref keep point 1's rest values, unrotated and without its offset.
    EXPECT_EQ(valuesOf<Imath::V3f>(result, "pts_grow", "Pref")[1], Imath::V3f(1, 0, 0));
    EXPECT_EQ(valuesOf<Imath::V3f>(result, "pts_grow", "Nref")[1], Imath::V3f(1, 0, 0));
    const auto p = valuesOf<Imath::V3f>(result, "pts_grow", "P");
    // Point 1's tip is its position (1, 0, 0), plus the offset (0, 0, 5), plus the normal (1, 0,
    // 0) turned to (0, 1, 0) by the quarter turn, times length 1: (1, 1, 5).
    kobu_test::expectNear(p[11 + 10], Imath::V3f(1, 1, 5));
    kobu_test::expectNear(valuesOf<Imath::V3f>(result, "pts_grow", "N")[1], Imath::V3f(0, 1, 0));
    kobu_test::expectNear(p[10], Imath::V3f(0, 0, 1));

    // P and N are expected to be sampled in time. The loops below split the internal attributes
    // from the ones left visible.
    EXPECT_EQ(fibres->getAttribute("P")->temporalType(), HX::Sampled);
    EXPECT_EQ(fibres->getAttribute("N")->temporalType(), HX::Sampled);
    for (const char* name : {"rootID", "motion_offset", "motion_rotation", "faceindex"}) {
        EXPECT_TRUE(fibres->getAttribute(name)->isInternal()) << name;
    }
    for (const char* name :
         {"P", "strandu", "numVertices", "id", "length", "N", "Pref", "Nref", "s", "t"}) {
        EXPECT_FALSE(fibres->getAttribute(name)->isInternal()) << name;
    }
    // Each pair maps a fibre attribute to the export name the result reports for Fibres objects.
    const std::pair<const char*, const char*> exported[] = {{"P", "P"},      {"id", "fur_id"},
                                                            {"N", "surf_n"}, {"s", "surf_s"},
                                                            {"t", "surf_t"}, {"length", "length"}};
    for (const auto& entry : exported) {
        EXPECT_EQ(result->exportName(HX::Fibres, entry.first), entry.second);
    }
}

TEST(hxKobuGrow, AStoredDirectionReplacesTheNormal) {
    // Both spellings store the vector (0, 2, 0). It is normalised, so a default length-1 fibre
    // ends at (0, 1, 0) instead of following the +z normal.
    const std::string stored[] = {R"(<direction value="[0, 2, 0]"/>)",
                                  R"(<direction x="0" y="2" z="0"/>)"};
    for (const std::string& direction : stored) {
        const std::string xml = R"(<kobu root="grow"/><pts type="prepared"><id value="1"/></pts>
            <grow type="grow"><id value="3"/><input0 value="1"/>)" +
                                direction + "</grow>";
        const auto p = valuesOf<Imath::V3f>(
            evaluateGraph(makeNodeGraph(xml, {particles("pts", linePoints(1))})), "pts_grow", "P");
        ASSERT_EQ(p.size(), 11u) << direction;
        kobu_test::expectNear(p[10], Imath::V3f(0, 1, 0));
    }
}

TEST(hxKobuGrow, SegmentStylesSetTheVertexSpacing) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> parameters;
        int repeatEnds;
        std::vector<float> distances;
    };
    const std::map<std::string, std::string> byLength = {{"segmentStyle", "0"},
                                                         {"segmentLength", "0.5"}};
    // In the by-length cases the expected spacing is 0.3 for segmentLength 0.5 on a length-1
    // fibre, and 0.27 for 0.3 on a length-0.9 fibre. The last step is the shorter remainder up to
    // the tip, and 0.25 divides 1 into whole segments. repeatEnds repeats the first and last
    // vertex that many extra times.
    const Case cases[] = {
        {"by count", {}, 0, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1}},
        {"by count 3", {{"segmentCount", "3"}}, 0, {0, 1 / 3.0f, 2 / 3.0f, 1}},
        {"count 0 is clamped to 1", {{"segmentCount", "0"}}, 0, {0, 1}},
        {"negative count is clamped to 1", {{"segmentCount", "-3"}}, 0, {0, 1}},
        {"by length keeps 4 segments", byLength, 0, {0, 0.3f, 0.6f, 0.9f, 1}},
        {"by length 0.3 of 0.9",
         {{"segmentStyle", "0"},
          {"segmentLength", "0.3"},
          {"lengthMin", "0.9"},
          {"lengthMax", "0.9"}},
         0,
         {0, 0.27f, 0.54f, 0.81f, 0.9f}},
        {"by length, whole segments",
         {{"segmentStyle", "0"}, {"segmentLength", "0.25"}},
         0,
         {0, 0.25f, 0.5f, 0.75f, 1}},
        {"repeated ends", {{"segmentCount", "2"}}, 1, {0, 0, 0.5f, 1, 1}},
        {"repeated ends by length", byLength, 2, {0, 0, 0, 0.3f, 0.6f, 0.9f, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        HostSettings host;
        host.repeatEnds = c.repeatEnds;
        const auto result = evaluateGraph(
            makeNodeGraph(growGraph(c.parameters), {particles("pts", linePoints(1))}), host);
        const auto p = valuesOf<Imath::V3f>(result, "pts_grow", "P");
        const auto strandu = valuesOf<float>(result, "pts_grow", "strandu");
        const auto length = valuesOf<float>(result, "pts_grow", "length");
        ASSERT_EQ(p.size(), c.distances.size()) << c.name;
        ASSERT_EQ(valuesOf<std::int32_t>(result, "pts_grow", "numVertices")[0],
                  static_cast<int>(c.distances.size()));
        for (std::size_t v = 0; v < p.size(); ++v) {
            EXPECT_NEAR(p[v].z, c.distances[v], 1e-6f) << c.name << " vertex " << v;
            // strandu is the vertex's distance along the fibre divided by the fibre's length.
            // Repeated end vertices therefore share 0 or 1.
            EXPECT_NEAR(strandu[v], c.distances[v] / length[0], 1e-6f) << c.name << " vertex " << v;
        }
    }
}

TEST(hxKobuGrow, OncePerObjectSettingsSeeTheGraphVariables) {
    // Segment settings are read once per object, with the object's and the graph's variables.
    const auto graph =
        makeNodeGraph(growGraph({{"segmentCount", "5 * $F"}}), {particles("pts", linePoints(2))});
    // The variable is created on the graph's variables object before evaluation. "5 * $F" then
    // gives 10 segments, and so 11 vertices per fibre.
    graph->variablesObject()->createAttribute<float>("F", 1, HX::Static)->writableValues()[0] =
        2.0f;
    const auto result = evaluateGraph(graph);
    EXPECT_EQ(graph->errorText(), "");
    EXPECT_EQ(valuesOf<std::int32_t>(result, "pts_grow", "numVertices"),
              (std::vector<std::int32_t>{11, 11}));
}

TEST(hxKobuGrow, ShortestSegmentLengthIsAThousandth) {
    const auto result =
        evaluateGraph(makeNodeGraph(growGraph({{"segmentStyle", "0"}, {"segmentLength", "0"}}),
                                    {particles("pts", linePoints(1))}));
    const auto p = valuesOf<Imath::V3f>(result, "pts_grow", "P");
    // A segment length of 0 is raised to 0.001, giving 1000 segments on a length-1 fibre, plus the
    // root: 1001 vertices.
    ASSERT_EQ(p.size(), 1001u);
    EXPECT_EQ(p[1].z, 0.001f);
    // The running sum of 1000 steps of 0.001 stays just short of the tip.
    EXPECT_NEAR(p[1000].z, 1.0f, 1e-4f);
}

TEST(hxKobuGrow, LengthsAreUniformBetweenMinimumAndMaximumAndFollowTheIds) {
    constexpr int kCount = 4000;
    std::vector<SourcePoint> reversed = linePoints(kCount);
    std::reverse(reversed.begin(), reversed.end());
    // Graph seed 5. A second call below with seed 6 checks that the seed changes the draws.
    const std::string xml = growGraph({{"lengthMin", "1"}, {"lengthMax", "3"}}, "", "", 5);
    const auto graph =
        makeNodeGraph(xml, {particles("pts", linePoints(kCount)), particles("rev", reversed)});
    const auto result = evaluateGraph(graph);
    const auto lengths = valuesOf<float>(result, "pts_grow", "length");
    const auto reversedLengths = valuesOf<float>(result, "rev_grow", "length");
    ASSERT_EQ(lengths.size(), static_cast<std::size_t>(kCount));
    ASSERT_EQ(reversedLengths.size(), static_cast<std::size_t>(kCount));

    double sum = 0.0;
    int quarters[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        ASSERT_GE(lengths[i], 1.0f);
        ASSERT_LE(lengths[i], 3.0f);
        // "rev" holds the same ids in reverse order, so matching lengths show the draw follows
        // each point's id, not its index or object.
        EXPECT_EQ(reversedLengths[kCount - 1 - i], lengths[i])
            << "the same id grows the same length";
        sum += lengths[i];
        // (length - 1) * 2 sorts lengths in [1, 3] into four bins of width 0.5. std::min puts a
        // length of exactly 3 into the last bin.
        ++quarters[std::min(static_cast<int>((lengths[i] - 1.0f) * 2.0f), 3)];
    }
    EXPECT_NEAR(sum / kCount, 2.0, 0.05);
    for (int quarter : quarters) {
        // A uniform draw puts about 1000 of the 4000 lengths in each bin, and the mean near 2.
        EXPECT_NEAR(quarter, kCount / 4, 120);
    }
    EXPECT_EQ(valuesOf<float>(evaluateGraph(graph), "pts_grow", "length"), lengths) << "repeatable";

    const auto reseeded = valuesOf<float>(
        evaluateGraph(makeNodeGraph(growGraph({{"lengthMin", "1"}, {"lengthMax", "3"}}, "", "", 6),
                                    {particles("pts", linePoints(kCount))})),
        "pts_grow", "length");
    ASSERT_EQ(reseeded.size(), lengths.size());
    int differing = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        differing += reseeded[i] != lengths[i] ? 1 : 0;
    }
    // With seed 6, over 3600 of the 4000 lengths must change.
    EXPECT_GT(differing, kCount * 9 / 10);
}

TEST(hxKobuGrow, BiasBendsTheDrawWithItsStatedPrecision) {
    constexpr int kCount = 500;
    constexpr int kSeed = 11 + 3;  // graph seed + node id
    const float bias = 0.3f;
    const auto result = evaluateGraph(makeNodeGraph(
        growGraph({{"lengthMin", "1"}, {"lengthMax", "2"}, {"lengthBias", "0.3"}}, "", "", 11),
        {particles("pts", linePoints(kCount))}));
    const auto lengths = valuesOf<float>(result, "pts_grow", "length");
    ASSERT_EQ(lengths.size(), static_cast<std::size_t>(kCount));

    int differsInDouble = 0;
    double sum = 0.0;
    for (int id = 0; id < kCount; ++id) {
        Imath::Rand32 random = HX::elementRandom(id, kSeed);
        const float rho = random.nextf();
        const float logRho = std::log(rho);
        // The exponent is log(rho) / -ln 2, divided in double and narrowed to float. The power and
        // blend below stay in float, and EXPECT_EQ demands the node match exactly. For example,
        // rho = 0.5 gives exponent 1, x = 0.65 and length 1.65.
        const auto exponent = static_cast<float>(static_cast<double>(logRho) / -0.693147180559945);
        const float x = std::pow((bias + 1.0f) * 0.5f, exponent);
        EXPECT_EQ(lengths[static_cast<std::size_t>(id)], (1.0f - x) * 1.0f + x * 2.0f)
            << "id " << id;

        const double xInDouble =
            std::pow(0.65, std::log(static_cast<double>(rho)) / -0.693147180559945);
        differsInDouble +=
            static_cast<float>(1.0 + xInDouble) != lengths[static_cast<std::size_t>(id)] ? 1 : 0;
        sum += lengths[static_cast<std::size_t>(id)];
    }
    EXPECT_GT(differsInDouble, 0) << "the check must tell the precisions apart";
    EXPECT_GT(sum / kCount, 1.6) << "a positive bias favours long fibres";

    // Because rho < 1, the exponent is positive. Bias 1 makes the base 1, so x = 1 and every
    // length is the maximum 2. Bias -1 makes the base 0, so x = 0 and every length is the minimum
    // 1.
    for (const auto& extreme : {std::make_pair("1", 2.0f), std::make_pair("-1", 1.0f)}) {
        const auto biased = valuesOf<float>(
            evaluateGraph(makeNodeGraph(
                growGraph({{"lengthMin", "1"}, {"lengthMax", "2"}, {"lengthBias", extreme.first}}),
                {particles("pts", linePoints(50))})),
            "pts_grow", "length");
        EXPECT_EQ(biased, std::vector<float>(50, extreme.second)) << "bias " << extreme.first;
    }
}

TEST(hxKobuGrow, GroomScalesLengthsByItsNearbyStrands) {
    const Imath::V3f up(0, 0, 1);
    const std::vector<GroomStrand> two = {{Imath::V3f(1, 0, 0), 2.0f, up},
                                          {Imath::V3f(-1, 0, 0), 4.0f, up}};
    const std::map<std::string, std::vector<float>> guide = {
        {"innerRadius", {10}}, {"outerRadius", {20}}, {"weight", {1}}, {"staticLength", {3}}};
    struct Case {
        const char* name;
        HX::GeoObject::Ptr groom;
        int importType;  // 1 groom, 2 guides
        std::map<std::string, std::string> parameters;
        float expected;  // 0: no fibre
    };
    // The cases expect: one strand's length (2) passed on; two equidistant strands of 2 and 4
    // blended to 3; the named "density" values 0.6 and 1.0 giving 0.8; a strand whose normal faces
    // away from the point's normal growing nothing; and a guide set giving its staticLength 3, or
    // the strand's own length 2 when lengthStyle is 1.
    const Case cases[] = {
        {"one strand", strands("fur", 0, {{Imath::V3f(1, 0, 0), 2.0f, up}}), 1, {}, 2.0f},
        {"two strands, weights summing below 1", strands("fur", 0, two), 1, {}, 3.0f},
        {"length weights above 1 normalise",
         strands("fur", 0, two, {{"lengthWeight", {4, 4}}}),
         1,
         {},
         6.0f},
        {"named attribute",
         strands("fur", 0, two, {{"density", {0.6f, 1.0f}}}),
         1,
         {{"groomAttribute", "density"}},
         0.8f},
        {"strand facing away", strands("fur", 0, {{Imath::V3f(1, 0, 0), 2.0f, -up}}), 1, {}, 0.0f},
        {"guide set, reference length",
         strands("fur", 1, {{Imath::V3f(1, 0, 0), 2.0f, up}}, guide),
         2,
         {{"groomAttribute", "density"}},
         3.0f},
        {"guide set, exact length",
         strands("fur", 1, {{Imath::V3f(1, 0, 0), 2.0f, up}}, guide),
         2,
         {{"groomAttribute", "density"}, {"lengthStyle", "1"}},
         2.0f},
    };
    for (const Case& c : cases) {
        const std::string groomNode =
            (boost::format(
                 R"(<groom type="import"><id value="2"/><geometry value="fur"/><type value="%1%"/></groom>)") %
             c.importType)
                .str();
        const auto graph =
            makeNodeGraph(growGraph(c.parameters, groomNode, R"(<input1 value="2"/>)"),
                          {particles("pts", linePoints(1))});
        // The groom is added after the graph is built. The import node finds it by the geometry
        // name "fur".
        graph->addObject(c.groom);
        const auto lengths = valuesOf<float>(evaluateGraph(graph), "pts_grow", "length");
        EXPECT_TRUE(graph->errorText().empty()) << c.name << ": " << graph->errorText();
        if (c.expected == 0.0f) {
            EXPECT_TRUE(lengths.empty()) << c.name;
        } else {
            ASSERT_EQ(lengths.size(), 1u) << c.name;
            EXPECT_NEAR(lengths[0], c.expected, 1e-5f) << c.name;
        }
    }
}

TEST(hxKobuGrow, NothingGrownGivesNoFibresObject) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> parameters;
        HX::GeoObject::Ptr groom;
        std::string error;
    };
    // Every case must leave no object in the result. Only the missing groom attribute reports an
    // error, with the node label prefix and a trailing newline.
    const Case cases[] = {
        {"zero lengths", {{"lengthMultiplier", "0"}}, nullptr, ""},
        {"negative lengths", {{"lengthMin", "-1"}, {"lengthMax", "-1"}}, nullptr, ""},
        {"groom without strands", {}, strands("fur", 0, {}), ""},
        {"missing groom attribute",
         {{"groomAttribute", "nope"}},
         strands("fur", 0, {{Imath::V3f(1, 0, 0), 2.0f, Imath::V3f(0, 0, 1)}}),
         "( grow in None ) Input groom is missing the required attribute.\n"},
    };
    const std::string groomNode =
        R"(<groom type="import"><id value="2"/><geometry value="fur"/><type value="1"/></groom>)";
    for (const Case& c : cases) {
        const auto graph =
            c.groom ? makeNodeGraph(growGraph(c.parameters, groomNode, R"(<input1 value="2"/>)"),
                                    {particles("pts", linePoints(3))})
                    : makeNodeGraph(growGraph(c.parameters), {particles("pts", linePoints(3))});
        if (c.groom) {
            graph->addObject(c.groom);
        }
        const auto result = evaluateGraph(graph);
        EXPECT_EQ(result->objectCount(), 0) << c.name;
        EXPECT_EQ(graph->errorText(), c.error) << c.name;
    }
}

TEST(hxKobuGrow, InheritCopiesNamedPointAttributesOfTheGrownPoints) {
    auto points = particles("pts", linePoints(4));
    points->createAttribute<float>("grows", 0, HX::Static)->writableValues() = {1, 0, 1, 1};
    points->createAttribute<float>("radius", 0, HX::Static)->writableValues() = {0.1f, 0.2f, 0.3f,
                                                                                 0.4f};
    points->createAttribute<Imath::V3f>("tint", 0, HX::Static)->writableValues() = {
        Imath::V3f(1), Imath::V3f(2), Imath::V3f(3), Imath::V3f(4)};
    points->createAttribute<float>("one", 0, HX::Static)->writableValues() = {9};
    points->createAttribute<std::int32_t>("count", 0, HX::Static)->writableValues() = {1, 2, 3, 4};
    // "$grows" is read per point, so point 1 (grows = 0) grows nothing and three fibres remain.
    // The inherit list is whitespace separated, with extra spaces around the names.
    const auto result = evaluateGraph(
        makeNodeGraph(growGraph({{"lengthMultiplier", "$grows"},
                                 {"inherit", "  radius   tint missing count one P "}}),
                      {points}));

    EXPECT_EQ(valuesOf<float>(result, "pts_grow", "radius"),
              (std::vector<float>{0.1f, 0.3f, 0.4f}));
    EXPECT_EQ(valuesOf<Imath::V3f>(result, "pts_grow", "tint"),
              (std::vector<Imath::V3f>{Imath::V3f(1), Imath::V3f(3), Imath::V3f(4)}));
    // "one" holds a single value for the whole object, and the fibres keep that single value
    // instead of one per fibre.
    EXPECT_EQ(valuesOf<float>(result, "pts_grow", "one"), std::vector<float>{9});
    const auto fibres = result->getObject("pts_grow");
    ASSERT_NE(fibres, nullptr);
    EXPECT_FALSE(fibres->hasAttribute("missing"));
    // The unknown name and the int32 "count" attribute are expected to be left off the fibres.
    // Listing "P" does not replace the fibre vertices.
    EXPECT_FALSE(fibres->hasAttribute("count"));
    EXPECT_EQ(valuesOf<Imath::V3f>(result, "pts_grow", "P").size(), 33u) << "the vertices stay";
}

TEST(hxKobuGrow, GroupFilterGrowsOnlyItsMembers) {
    auto group = std::make_shared<hxKobuData::Group>("chosen");
    group->add("pts", 11);
    group->add("pts", 13);
    const auto result = evaluateGraph(makeNodeGraph(growGraph({{"group", "chosen"}}),
                                                    {particles("pts", linePoints(5, 10))}, group));
    EXPECT_EQ(valuesOf<float>(result, "pts_grow", "id"), (std::vector<float>{11, 13}));
    EXPECT_EQ(valuesOf<std::int32_t>(result, "pts_grow", "rootID"),
              (std::vector<std::int32_t>{0, 11}));
}

TEST(hxKobuGrow, FibresTakeTheValuesOfTheirOwnPointsWhetherOrNotEveryPointGrew) {
    struct Case {
        const char* label;
        std::vector<std::int32_t> members;  // ids of the points that grow; empty: all
    };
    const Case cases[] = {{"every point", {}}, {"points 1 and 3", {11, 13}}};
    for (const Case& c : cases) {
        auto points = particles("pts", linePoints(5, 10));
        std::vector<Imath::V3f> restPositions;
        std::vector<float> s;
        std::vector<float> faces;
        for (std::size_t i = 0; i < 5; ++i) {
            const float id = 10.0f + static_cast<float>(i);
            const bool grows =
                c.members.empty() || std::count(c.members.begin(), c.members.end(), id) != 0;
            auto& pref = points->findAttribute<Imath::V3f>("Pref")->writableValues()[i];
            pref = Imath::V3f(id, -id, 0.5f * id);
            points->findAttribute<float>("s")->writableValues()[i] = 2.0f * id;
            points->findAttribute<float>("faceindex")->writableValues()[i] = 3.0f * id;
            if (grows) {
                restPositions.push_back(pref);
                s.push_back(2.0f * id);
                faces.push_back(3.0f * id);
            }
        }
        auto group = std::make_shared<hxKobuData::Group>("chosen");
        for (const std::int32_t id : c.members) {
            group->add("pts", id);
        }
        // Pref, s and faceindex differ per point, so fibres must copy values from the point they
        // grew from. With the group, fibre 0 takes point 1's values and fibre 1 point 3's.
        const auto result = evaluateGraph(makeNodeGraph(
            growGraph(c.members.empty() ? std::map<std::string, std::string>{}
                                        : std::map<std::string, std::string>{{"group", "chosen"}}),
            {points}, group));

        EXPECT_EQ(valuesOf<Imath::V3f>(result, "pts_grow", "Pref"), restPositions) << c.label;
        EXPECT_EQ(valuesOf<float>(result, "pts_grow", "s"), s) << c.label;
        EXPECT_EQ(valuesOf<float>(result, "pts_grow", "faceindex"), faces) << c.label;
    }
}

TEST(hxKobuGrow, PointsWithOnlyPositionsAndNormalsGrowUsingTheirIndices) {
    auto points = std::make_shared<HX::GeoObject>("pts", HX::Particles);
    points->createAttribute<Imath::V3f>("P", 0, HX::Static)->writableValues() = {Imath::V3f(0),
                                                                                 Imath::V3f(1)};
    points->createAttribute<Imath::V3f>("N", 0, HX::Static)->writableValues() = {
        Imath::V3f(0, 0, 1), Imath::V3f(0, 0, 1)};
    const auto result = evaluateGraph(makeNodeGraph(growGraph({}), {points}));
    // Without an id attribute the ids are the point indices 0 and 1. Nref and s fall back to
    // zeros.
    EXPECT_EQ(valuesOf<float>(result, "pts_grow", "id"), (std::vector<float>{0, 1}));
    EXPECT_EQ(valuesOf<Imath::V3f>(result, "pts_grow", "Nref"),
              std::vector<Imath::V3f>(2, Imath::V3f(0)));
    EXPECT_EQ(valuesOf<float>(result, "pts_grow", "s"), std::vector<float>(2, 0.0f));
    const auto p = valuesOf<Imath::V3f>(result, "pts_grow", "P");
    ASSERT_EQ(p.size(), 22u);
    // Point 1 at (1, 1, 1) grows a length-1 fibre along +z, so its last vertex, index 21, lands at
    // (1, 1, 2).
    kobu_test::expectNear(p[21], Imath::V3f(1, 1, 2));
}

TEST(hxKobuGrow, SameFibresWithOneThreadAndWithAllThreads) {
    std::vector<SourcePoint> points;
    Imath::Rand32 random(3);
    for (int i = 0; i < 20000; ++i) {
        // The z range keeps every normal away from zero length.
        const Imath::V3f normal(random.nextf(-1, 1), random.nextf(-1, 1), random.nextf(0.1f, 1));
        points.push_back({Imath::V3f(random.nextf(), random.nextf(), random.nextf()), normal,
                          static_cast<float>(i)});
    }
    auto pts = particles("pts", points);
    pts->createAttribute<float>("radius", 0, HX::Static)
        ->writableValues()
        .assign(points.size(), 0.5f);
    // Random lengths with by-length segments give fibres different vertex counts. The check below
    // confirms they vary before serial and parallel outputs are compared attribute by attribute.
    const std::string xml = growGraph({{"lengthMin", "0.2"},
                                       {"lengthMax", "1.5"},
                                       {"lengthBias", "0.2"},
                                       {"segmentStyle", "0"},
                                       {"segmentLength", "0.07"},
                                       {"inherit", "radius"}},
                                      "", "", 4);
    HostSettings host;
    host.repeatEnds = 1;
    hxKobuData::Ptr serial;
    {
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        // The serial graph is built inside the block so that its evaluation runs with TBB capped
        // at one thread.
        serial = evaluateGraph(makeNodeGraph(xml, {pts}), host);
    }
    const auto parallel = evaluateGraph(makeNodeGraph(xml, {pts}), host);
    const auto counts = valuesOf<std::int32_t>(serial, "pts_grow", "numVertices");
    ASSERT_EQ(counts.size(), points.size());
    EXPECT_GT(*std::max_element(counts.begin(), counts.end()),
              *std::min_element(counts.begin(), counts.end()));
    EXPECT_EQ(valuesOf<std::int32_t>(parallel, "pts_grow", "numVertices"), counts);
    for (const char* name : {"rootID"}) {
        EXPECT_EQ(valuesOf<std::int32_t>(parallel, "pts_grow", name),
                  valuesOf<std::int32_t>(serial, "pts_grow", name));
    }
    for (const char* name : {"strandu", "length", "id", "radius", "motion_rotation"}) {
        EXPECT_EQ(valuesOf<float>(parallel, "pts_grow", name),
                  valuesOf<float>(serial, "pts_grow", name))
            << name;
    }
    for (const char* name : {"P", "N", "Pref"}) {
        EXPECT_EQ(valuesOf<Imath::V3f>(parallel, "pts_grow", name),
                  valuesOf<Imath::V3f>(serial, "pts_grow", name))
            << name;
    }
}

TEST(hxKobuGrow, VertexTotalsThatCannotBeStoredAreRefused) {
    struct Case {
        const char* name;
        int points;
        const char* reason;
        std::uint64_t bytes;  // what the fibres would take
    };
    const Case cases[] = {
        {"past the 32-bit vertex indices", 2,
         "a fibres object indexes at most 2147483647 vertices.", 0},
        {"past this machine's memory", 1, "more memory than this machine has.", 2000000001ull * 16},
    };
    for (const Case& c : cases) {
        if (c.bytes != 0 && hxKobuFitsInMemory(c.bytes)) {
            continue;  // a machine this large could really grow it
        }
        // segmentCount 2000000000 gives 2000000001 vertices per fibre. Two points need 4000000002,
        // past 2147483647. One point fits the index limit but needs 2000000001 * 16 bytes, and
        // that case is skipped on a machine where hxKobuFitsInMemory says this fits.
        const auto graph = makeNodeGraph(growGraph({{"segmentCount", "2000000000"}}),
                                         {particles("pts", linePoints(c.points))});
        const auto result = evaluateGraph(graph);
        const std::string count = c.points == 2 ? "4000000002" : "2000000001";
        EXPECT_EQ(graph->errorText(), "( grow in None ) Cannot grow " + count +
                                          " vertices from pts: " + c.reason + "\n")
            << c.name;
        EXPECT_EQ(result->objectCount(), 0) << c.name;
    }
}

}  // namespace
