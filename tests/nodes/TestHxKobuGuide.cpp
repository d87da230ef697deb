#include "nodes/hxKobuGuide.h"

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

/// Fibres fed by a "prepared" node (id 1), strands imported as `importType` (id 2), and the
/// guide node (id 3) with `parameters` as its root, whose input 1 is node `guidesInput` (none
/// when negative).
std::string guideGraph(const std::string& parameters = "", int importType = 2,
                       int guidesInput = 2) {
    return (boost::format(R"(<kobu root="guide" seed="5"/>
        <fib type="prepared"><id value="1"/></fib>
        <guides type="import"><id value="2"/><geometry value="guides"/><type value="%1%"/></guides>
        <guide type="guide"><id value="3"/><input0 value="1"/><input1 value="%2%"/>%3%</guide>)") %
            importType % guidesInput % parameters)
        .str();
}

/// One guide along +z from the origin, 2 long, reaching 1 in full and 2 at most, with the
/// given twist and attraction at root and tip.
kobu_test::StrandsBuilder guideAlongZ(float twist = 0.0f, float attraction = 0.0f) {
    kobu_test::StrandsBuilder builder("guides");
    builder.curve(kobu_test::straight(V3f(0.0f), V3f(0.0f, 0.0f, 1.0f), 3))
        .guideSet(1.0f, 2.0f, 1.0f)
        .values("baseAttraction", {attraction})
        .values("tipAttraction", {attraction})
        .values("attractionBias", {0.0f})
        .values("twist", {twist})
        .values("randomAttraction", {0.0f});
    return builder;
}

/// Evaluates `xml` on `fibres` with `guides` in the graph's scene.
hxKobuData::Ptr run(const std::string& xml, const HX::GeoObject::Ptr& fibres,
                    const HX::GeoObject::Ptr& guides, std::string* errors = nullptr) {
    const auto graph = makeNodeGraph(xml, {fibres});
    graph->addObject(guides);
    const auto result = evaluateGraph(graph);
    if (errors) {
        *errors = graph->errorText();
    }
    return result;
}

TEST(hxKobuGuide, BendsInfluencedFibresOntoTheGuideAndLeavesOthersAlone) {
    // The first fibre grows along +x beside the guide's root and takes its direction; the
    // second is out of reach and keeps everything, its stored length too.
    auto fibres = kobu_test::FibresBuilder("fib")
                      .fibre(kobu_test::straight(V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), 3))
                      .fibre(kobu_test::straight(V3f(5.0f, 0.0f, 0.0f), V3f(1, 0, 0), 3))
                      .build();
    kobu_test::setValues<float>(*fibres, "length", {7.0f, 7.0f});
    std::string errors;
    const auto result = run(guideGraph(), fibres, guideAlongZ().build(), &errors);
    EXPECT_EQ(errors, "");
    const auto points = valuesOf<V3f>(result, "fib", "P");
    ASSERT_EQ(points.size(), 6u);
    kobu_test::expectNear(points[1], V3f(0.0f, 0.0f, 1.0f));
    kobu_test::expectNear(points[2], V3f(0.0f, 0.0f, 2.0f));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(points[3 + k], V3f(5.0f + static_cast<float>(k), 0.0f, 0.0f));
    }
    const auto lengths = valuesOf<float>(result, "fib", "length");
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_NEAR(lengths[0], 2.0f, 1e-5f);
    EXPECT_EQ(lengths[1], 7.0f);
}

TEST(hxKobuGuide, FollowsInThePoseAndStoresTheResultBack) {
    // A quarter turn about x (rows: y → z, z → −y) poses the +x fibre along +x still; bent onto
    // the +z guide there, it is stored along +z·Rᵀ = +y, and the graph's motion pass carries
    // it back into the pose along +z. Bending the stored fibre instead would end along −y.
    auto fibres = kobu_test::FibresBuilder("fib")
                      .fibre(kobu_test::straight(V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), 3))
                      .build();
    kobu_test::setValues<float>(*fibres, "motion_rotation", {1, 0, 0, 0, 0, 1, 0, -1, 0});
    const auto points = valuesOf<V3f>(run(guideGraph(), fibres, guideAlongZ().build()), "fib", "P");
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], V3f(0.0f));
    kobu_test::expectNear(points[1], V3f(0.0f, 0.0f, 1.0f));
    kobu_test::expectNear(points[2], V3f(0.0f, 0.0f, 2.0f));
}

TEST(hxKobuGuide, WeightZeroLeavesOnlyTheTwist) {
    // A fibre beside the guide at x = 0.1, parallel to it: the twist of 1 turns its tip by π
    // about the guide; with twist 0 nothing moves.
    auto fibres = kobu_test::FibresBuilder("fib")
                      .fibre(kobu_test::straight(V3f(0.1f, 0.0f, 0.0f), V3f(0, 0, 1), 3))
                      .build();
    const std::string xml = guideGraph(R"(<weight value="0"/>)");
    const auto twisted =
        valuesOf<V3f>(run(xml, fibres, guideAlongZ(1.0f, 1.0f).build()), "fib", "P");
    ASSERT_EQ(twisted.size(), 3u);
    kobu_test::expectNear(twisted[2], V3f(-0.1f, 0.0f, 2.0f));
    const auto still = valuesOf<V3f>(run(xml, fibres, guideAlongZ(0.0f, 1.0f).build()), "fib", "P");
    ASSERT_EQ(still.size(), 3u);
    kobu_test::expectNear(still[2], V3f(0.1f, 0.0f, 2.0f));
}

TEST(hxKobuGuide, RefusesAnythingButACompleteGuideSet) {
    auto fibres = kobu_test::FibresBuilder("fib")
                      .fibre(kobu_test::straight(V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), 3))
                      .build();
    auto incomplete = guideAlongZ().build();
    incomplete->removeAttribute("randomAttraction");
    auto groom = guideAlongZ().build();
    kobu_test::setValues<std::int32_t>(*groom, "system_type", {0});
    const std::string message = "( guide in None ) A Guide Set is required as a second input\n";
    struct Case {
        const char* name;
        HX::GeoObject::Ptr strands;
        int importType;
        int guidesInput;
    };
    const Case cases[] = {
        {"lacks randomAttraction", incomplete, 2, 2},
        {"a groom", groom, 1, 2},
        {"fibres, no strand system", guideAlongZ().build(), 2, 1},
    };
    for (const Case& c : cases) {
        std::string errors;
        const auto result =
            run(guideGraph("", c.importType, c.guidesInput), fibres, c.strands, &errors);
        EXPECT_EQ(errors, message) << c.name;
        EXPECT_EQ(result->objectCount(), 0) << c.name;
    }
    // With the guide input unconnected the node does not compute and passes its fibres on.
    std::string errors;
    const auto passed = run(guideGraph("", 2, -1), fibres, guideAlongZ().build(), &errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(valuesOf<V3f>(passed, "fib", "P"), fibres->findAttribute<V3f>("P")->values());
}

TEST(hxKobuGuide, SameFibresWithOneThreadAndWithAllThreads) {
    // Fibres of random shapes under a field of guides, with every random part switched on.
    Imath::Rand32 random(21);
    const auto randomPoint = [&random](float scale) {
        return V3f(random.nextf(-scale, scale), random.nextf(-scale, scale), random.nextf());
    };
    kobu_test::FibresBuilder fibreBuilder("fib");
    for (int f = 0; f < 3000; ++f) {
        std::vector<V3f> curve = {randomPoint(2.0f)};
        for (int k = 1; k < 4 + f % 8; ++k) {
            curve.push_back(curve.back() + randomPoint(0.3f));
        }
        fibreBuilder.fibre(curve);
    }
    kobu_test::StrandsBuilder guideBuilder("guides");
    std::vector<float> twists;
    for (int g = 0; g < 40; ++g) {
        const V3f root = randomPoint(2.0f) * V3f(1.0f, 1.0f, 0.0f);
        guideBuilder.curve({root, root + V3f(0.2f, 0.0f, 1.0f), root + V3f(0.5f, 0.3f, 1.8f)});
        twists.push_back(random.nextf(-0.5f, 1.0f));
    }
    const std::size_t guides = twists.size();
    guideBuilder.guideSet(0.3f, 1.2f, 1.0f)
        .values("baseAttraction", std::vector<float>(guides, 0.3f))
        .values("tipAttraction", std::vector<float>(guides, 0.9f))
        .values("attractionBias", std::vector<float>(guides, 0.4f))
        .values("twist", twists)
        .values("randomAttraction", std::vector<float>(guides, 0.5f));
    const auto fibres = fibreBuilder.build();
    const std::string xml =
        guideGraph(R"(<spread value="0.4"/><weight value="1 - 0.5 * $strandu"/>)");
    std::vector<V3f> serial;
    {
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = valuesOf<V3f>(run(xml, fibres, guideBuilder.build()), "fib", "P");
    }
    ASSERT_EQ(serial.size(), fibres->findAttribute<V3f>("P")->values().size());
    EXPECT_NE(serial, fibres->findAttribute<V3f>("P")->values());
    EXPECT_EQ(valuesOf<V3f>(run(xml, fibres, guideBuilder.build()), "fib", "P"), serial);
}

}  // namespace
