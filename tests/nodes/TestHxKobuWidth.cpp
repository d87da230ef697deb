/*
 * Checks the width node, which writes a width onto each fibre that tapers from a base to a tip
 * width along a squared-length parameter. Each graph is built as XML text from a prepared fibres
 * object, a width node and optional upstream nodes. Host settings can scale the widths or switch
 * to varying mode, which writes two fewer values per fibre. The tests trace profile parameters,
 * per-fibre random scaling, widths taken from an imported groom, thread independence, and the
 * error reports for broken fibres and failing expressions.
 */
#include "nodes/hxKobuWidth.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <ImathRandom.h>
#include <boost/format.hpp>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "GeometryBuilders.h"
#include "NodeTestGraph.h"
#include "geo/ElementRandom.h"

namespace {

using kobu_test::evaluateGraph;
using kobu_test::HostSettings;
using kobu_test::makeNodeGraph;
using kobu_test::valuesOf;

using Curve = std::vector<Imath::V3f>;

/// `count` vertices along x from `start`, `spacing` apart.
Curve straight(int count, float spacing = 0.1f, Imath::V3f start = Imath::V3f(0.0f)) {
    Curve curve;
    for (int k = 0; k < count; ++k) {
        curve.push_back(start + Imath::V3f(spacing * static_cast<float>(k), 0.0f, 0.0f));
    }
    return curve;
}

/// A fibres object holding `curves` (ids 100, 101, ..., roots and normals for guide
/// influences, "strandu" running 0 to 1 along each fibre) and a stale one-value "width".
HX::GeoObject::Ptr fibres(const std::vector<Curve>& curves) {
    kobu_test::FibresBuilder builder("fib");
    for (const Curve& curve : curves) {
        builder.fibre(curve);
    }
    const auto object = builder.build();
    kobu_test::setValues<float>(*object, "width", {0.0f});
    return object;
}

// Parameters become child elements of the width node in the map's key order. Upstream nodes go
// between the prepared object and the width node, and widthInputs go inside it beside input0,
// which links node 1.
std::string widthGraph(const std::map<std::string, std::string>& widthParameters, int seed = 0,
                       const std::string& upstream = "", const std::string& widthInputs = "") {
    std::string parameters;
    for (const auto& entry : widthParameters) {
        parameters += "<" + entry.first + " value=\"" + entry.second + "\"/>";
    }
    return (boost::format(
                R"(<kobu root="width" seed="%1%"/><fib type="prepared"><id value="1"/></fib>%2%
        <width type="width"><id value="3"/><input0 value="1"/>%3%%4%</width>)") %
            seed % upstream % widthInputs % parameters)
        .str();
}

std::vector<float> widthsOf(const hxKobuData::Ptr& result) {
    return valuesOf<float>(result, "fib", "width");
}

TEST(hxKobuWidth, DefaultsTaperAlongTheSquaredLengthParameter) {
    // Vertices at 0, 1 and 3: squared segment lengths 1 and 4 put the middle vertex at 0.2.
    const Curve uneven = {Imath::V3f(0), Imath::V3f(1, 0, 0), Imath::V3f(3, 0, 0)};
    const Curve collapsed(3, Imath::V3f(5, 5, 5));
    HostSettings host;
    // The host multiplier 2 doubles the default profile, base 0.2 to tip 0.1, so vertex k of 11
    // expects 2 × (0.2 − 0.01k): 0.4 at the root and 0.2 at the tip.
    host.widthMultiplier = 2.0f;
    const auto graph = makeNodeGraph(
        widthGraph({}), {fibres({straight(11), straight(11, 0.3f), uneven, collapsed})});
    const auto result = evaluateGraph(graph, host);
    const auto widths = widthsOf(result);
    // 11 + 11 + 3 + 3 vertices: the stale single value is replaced by one width per vertex.
    ASSERT_EQ(widths.size(), 28u);
    for (std::size_t k = 0; k < 11; ++k) {
        const float expected = 2.0f * (0.2f - 0.01f * static_cast<float>(k));
        EXPECT_NEAR(widths[k], expected, 1e-6f) << "vertex " << k;
        EXPECT_NEAR(widths[11 + k], widths[k], 1e-6f)
            << "without randomness every fibre tapers alike";
    }
    EXPECT_NEAR(widths[22], 0.4f, 1e-6f);
    // The middle vertex at parameter 0.2 gets 2 × (0.2 − 0.1 × 0.2) = 0.36.
    EXPECT_NEAR(widths[23], 0.36f, 1e-6f);
    EXPECT_NEAR(widths[24], 0.2f, 1e-6f);
    EXPECT_EQ(std::vector<float>(widths.begin() + 25, widths.end()), std::vector<float>(3, 0.4f))
        << "a fibre without length keeps the base width";
    EXPECT_EQ(result->getObject("fib")->getAttribute("width")->temporalType(), HX::Static);
    EXPECT_EQ(result->exportName(HX::Fibres, "width"), "width");
    EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
}

TEST(hxKobuWidth, VaryingModeSpreadsTwoFewerValuesAlongEachFibre) {
    HostSettings host;
    host.varyingInterp = 1;
    const auto object = fibres({straight(11), straight(2), straight(3), straight(1), straight(11)});
    // Along evenly spaced vertices both profiles are linear in the running position τ, so the
    // blend of vertices J and J + 1 lies on the same line; "$strandu" is bound per vertex.
    const std::pair<std::map<std::string, std::string>, std::function<float(float)>> profiles[] = {
        {{}, [](float tau) { return 0.2f - 0.01f * tau; }},
        {{{"baseWidth", "$strandu"}, {"tipWidth", "$strandu"}},
         [](float tau) { return std::max(0.1f * tau, 0.00001f); }},
    };
    // In the second profile both ends equal $strandu, so each width is that vertex's own strandu,
    // 0.1τ. It is held at 0.00001 where it would be 0 at the root.
    for (const auto& profile : profiles) {
        const auto widths =
            widthsOf(evaluateGraph(makeNodeGraph(widthGraph(profile.first), {object}), host));
        // 9 + 0 + 1 + 0 + 9 values: fewer than 2 vertices gives none rather than a negative count.
        ASSERT_EQ(widths.size(), 19u);
        for (std::size_t k = 0; k < 9; ++k) {
            // Value k sits at running position τ = 11k/9 in vertex steps, so value 8 lies at τ ≈
            // 9.78 and the default profile gives it about 0.102.
            const float tau = static_cast<float>(k) * 11.0f / 9.0f;
            EXPECT_NEAR(widths[k], profile.second(tau), 1e-6f) << "value " << k;
            // The last fibre's values start at index 10, after the 9 of the first fibre and the 1
            // of the three-vertex fibre.
            EXPECT_NEAR(widths[10 + k], widths[k], 1e-7f) << "value " << k << " of the last fibre";
        }
        EXPECT_NEAR(widths[9], profile.second(0.0f), 1e-7f) << "the one value of a 3-vertex fibre";
    }
}

TEST(hxKobuWidth, ProfileParametersShapeTheTaper) {
    using Profile = std::function<float(float u)>;
    struct Case {
        const char* name;
        std::map<std::string, std::string> parameters;
        Profile expected;
    };
    // Default taper over u in [0, 1], from 0.2 at the root to 0.1 at the tip.
    const auto linear = [](float u) { return 0.2f - 0.1f * u; };
    // With baseParameter 0.5, u = 0.8 gives 0.2 − 0.1 × 0.3 / 0.5 = 0.14. With the tip parameter
    // also at 0.5, the width steps from 0.2 straight to 0.1. Minimum 0.15 clamps everything past u
    // = 0.5, and negative base and tip widths give the 0.00001 floor everywhere.
    const Case cases[] = {
        {"base parameter 0.5",
         {{"baseParameter", "0.5"}},
         [](float u) { return u <= 0.5f ? 0.2f : 0.2f - 0.1f * (u - 0.5f) / 0.5f; }},
        {"tip at the base parameter",
         {{"baseParameter", "0.5"}, {"tipParameter", "0.5"}},
         [](float u) { return u <= 0.5f ? 0.2f : 0.1f; }},
        {"multiplier", {{"widthMultiplier", "0.5"}}, [&](float u) { return 0.5f * linear(u); }},
        {"minimum raises",
         {{"minimumWidth", "0.15"}},
         [&](float u) { return std::max(linear(u), 0.15f); }},
        {"negative widths end at the minimum",
         {{"baseWidth", "-1"}, {"tipWidth", "-2"}},
         [](float) { return 0.00001f; }},
        {"per-vertex expressions",
         {{"baseWidth", "$strandu"}, {"tipWidth", "$strandu"}},
         [](float u) { return u; }},
    };
    for (const Case& c : cases) {
        const auto widths = widthsOf(
            evaluateGraph(makeNodeGraph(widthGraph(c.parameters), {fibres({straight(11)})})));
        ASSERT_EQ(widths.size(), 11u) << c.name;
        for (std::size_t k = 0; k < 11; ++k) {
            // Even spacing puts vertex k of straight(11) at u = k/10.
            const float u = 0.1f * static_cast<float>(k);
            EXPECT_NEAR(widths[k], c.expected(u), 1e-5f) << c.name << ", vertex " << k;
        }
    }
}

TEST(hxKobuWidth, WidthRandomScalesEachFibreByItsOwnDraw) {
    std::vector<Curve> curves;
    for (int f = 0; f < 50; ++f) {
        // Fifty two-vertex fibres, one per y, so each has its own id 100 + f.
        curves.push_back(straight(2, 0.1f, Imath::V3f(0, static_cast<float>(f), 0)));
    }
    const auto graph = makeNodeGraph(widthGraph({{"widthRandom", "1"}}, 2), {fibres(curves)});
    const auto widths = widthsOf(evaluateGraph(graph));
    ASSERT_EQ(widths.size(), 100u);
    std::set<float> distinct;
    for (int f = 0; f < 50; ++f) {
        // Replays the node's draw keyed by fibre id 100 + f and 2 + 3 (here seed 2), so fibre 0
        // uses elementRandom(100, 5). The root width is the base 0.2 times that draw, floored at
        // 0.00001.
        Imath::Rand32 random = HX::elementRandom(100 + f, 2 + 3);
        const float draw = random.nextf();
        EXPECT_FLOAT_EQ(widths[2 * static_cast<std::size_t>(f)], std::max(0.2f * draw, 0.00001f))
            << "fibre " << f;
        distinct.insert(widths[2 * static_cast<std::size_t>(f)]);
    }
    // Allows a few coincident draws while ruling out one value shared by all fibres.
    EXPECT_GT(distinct.size(), 45u);
    // Evaluating the same graph again repeats the widths, while seed 9 changes them.
    EXPECT_EQ(widthsOf(evaluateGraph(graph)), widths) << "repeatable";
    EXPECT_NE(widthsOf(evaluateGraph(
                  makeNodeGraph(widthGraph({{"widthRandom", "1"}}, 9), {fibres(curves)}))),
              widths);
}

// Builds the groom "fur" with one two-vertex strand per width, alternating between y = 1 and y =
// −1, each one unit from the origin where straight(3) starts its fibre.
HX::GeoObject::Ptr strands(int systemType, const std::vector<float>& widths,
                           bool withWidth = true) {
    kobu_test::StrandsBuilder builder("fur");
    for (std::size_t j = 0; j < widths.size(); ++j) {
        // Equally far from the fibre root, on either side.
        const Imath::V3f root(0.0f, j % 2 == 0 ? 1.0f : -1.0f, 0.0f);
        builder.curve({root, root + Imath::V3f(0, 0, 1)});
    }
    // Guides that would influence the fibre, so that ignoring them is what keeps the widths.
    builder.guideSet(10.0f, 10.0f, 10.0f).systemType(systemType);
    if (withWidth) {
        builder.values("width", widths);
    }
    return builder.build();
}

TEST(hxKobuWidth, GroomWidthsScaleTheFibres) {
    struct Case {
        const char* name;
        HX::GeoObject::Ptr groom;
        int importType;
        float factor;
    };
    // Two strands at equal distance give the plain mean (1 + 4) / 2 = 2.5. A groom without widths,
    // or a guide set imported with type 2, leaves the factor at 1.
    const Case cases[] = {
        {"one strand", strands(0, {3.0f}), 1, 3.0f},
        {"two strands, weighted", strands(0, {1.0f, 4.0f}), 1, 2.5f},
        {"groom without widths is ignored", strands(0, {3.0f}, false), 1, 1.0f},
        {"guide set is ignored", strands(1, {3.0f}), 2, 1.0f},
    };
    for (const Case& c : cases) {
        // The import node, id 2, reads "fur" with the case's type and feeds the width node as
        // input1.
        const std::string groomNode =
            (boost::format(
                 R"(<groom type="import"><id value="2"/><geometry value="fur"/><type value="%1%"/></groom>)") %
             c.importType)
                .str();
        const auto graph = makeNodeGraph(widthGraph({}, 0, groomNode, R"(<input1 value="2"/>)"),
                                         {fibres({straight(3)})});
        // The groom is added beside the fibres so the graph holds the object the import node
        // names.
        graph->addObject(c.groom);
        const auto widths = widthsOf(evaluateGraph(graph));
        EXPECT_TRUE(graph->errorText().empty()) << c.name << ": " << graph->errorText();
        ASSERT_EQ(widths.size(), 3u) << c.name;
        // Root and tip of the default 0.2-to-0.1 taper, each scaled by the groom factor.
        EXPECT_NEAR(widths[0], 0.2f * c.factor, 1e-5f) << c.name;
        EXPECT_NEAR(widths[2], 0.1f * c.factor, 1e-5f) << c.name;
    }
}

TEST(hxKobuWidth, SameWidthsWithOneThreadAndWithAllThreads) {
    std::vector<Curve> curves;
    Imath::Rand32 random(8);
    for (int f = 0; f < 5000; ++f) {
        Curve curve;
        // Fibres get 3 to 14 vertices at random positions, so vertex counts and segment lengths
        // vary.
        const int count = 3 + static_cast<int>(random.nexti() % 12);
        for (int k = 0; k < count; ++k) {
            curve.push_back(Imath::V3f(random.nextf(), random.nextf(), random.nextf()));
        }
        curves.push_back(curve);
    }
    const auto object = fibres(curves);
    const std::string xml =
        widthGraph({{"widthRandom", "0.5"}, {"baseWidth", "0.3 * $strandu + 0.1"}}, 6);
    for (int varying : {0, 1}) {
        HostSettings host;
        host.varyingInterp = varying;
        std::vector<float> serial;
        {
            // Inside the braces TBB runs at most one thread. Leaving them restores the default, so
            // the second evaluation may run in parallel and must match exactly.
            const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
            serial = widthsOf(evaluateGraph(makeNodeGraph(xml, {object}), host));
        }
        ASSERT_FALSE(serial.empty());
        EXPECT_EQ(widthsOf(evaluateGraph(makeNodeGraph(xml, {object}), host)), serial)
            << "varying " << varying;
    }
}

TEST(hxKobuWidth, FibresRunningPastTheirVerticesAreReported) {
    auto broken = fibres({straight(3), straight(3)});
    // Both fibres have three vertices, so fibre 1 now claims vertices 4 to 6, one past the six the
    // object holds.
    broken->findAttribute<std::int32_t>("rootID")->writableValues()[1] = 4;
    const auto graph = makeNodeGraph(widthGraph({}), {broken});
    const auto result = evaluateGraph(graph);
    EXPECT_EQ(graph->errorText(),
              "( width in None ) Fibre 1 of fib has 3 vertices from vertex 4, but the object has 6 "
              "vertices.\n");
    // The failure drops the object rather than writing widths for it.
    EXPECT_EQ(result->objectCount(), 0);
}

}  // namespace

TEST(hxKobuWidth, EveryObjectWhoseExpressionsFailIsReported) {
    using kobu_test::FibresBuilder;
    const auto straight = kobu_test::uprightCurve(Imath::V3f(0.0f), 3);
    const auto graph = makeNodeGraph(
        widthGraph({{"widthMultiplier", "$k"}}),
        {FibresBuilder("a").fibre(straight).build(), FibresBuilder("b").fibre(straight).build()});
    evaluateGraph(graph);
    const std::string errors = graph->errorText();
    std::size_t reports = 0;
    // Counts occurrences by restarting the search one character past each match.
    for (std::size_t at = errors.find("Error evaluating Width Multiplier parameter");
         at != std::string::npos;
         at = errors.find("Error evaluating Width Multiplier parameter", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 2u) << "one report per object, not only the first: " << errors;
}
