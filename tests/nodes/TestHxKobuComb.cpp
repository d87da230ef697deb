#include "nodes/hxKobuComb.h"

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

/// Fibres fed by a "prepared" node (id 1), strands named "groom" imported as `importType`
/// (id 2), and the comb node (id 3) with `parameters` as root, whose input 1 is node
/// `groomInput`.
std::string combGraph(const std::string& parameters = "", int importType = 1, int groomInput = 2) {
    return (boost::format(R"(<kobu root="comb" seed="3"/>
        <fib type="prepared"><id value="1"/></fib>
        <groom type="import"><id value="2"/><geometry value="groom"/><type value="%1%"/></groom>
        <comb type="comb"><id value="3"/><input0 value="1"/><input1 value="%2%"/>%3%</comb>)") %
            importType % groomInput % parameters)
        .str();
}

/// What one comb evaluation gave.
struct Combed {
    std::vector<V3f> points;
    std::vector<float> lengths;
    std::string errors;
};

Combed comb(const std::string& xml, const HX::GeoObject::Ptr& fibres,
            const HX::GeoObject::Ptr& strands) {
    const auto graph = makeNodeGraph(xml, {fibres});
    graph->addObject(strands);
    const auto result = evaluateGraph(graph);
    return {valuesOf<V3f>(result, "fib", "P"), valuesOf<float>(result, "fib", "length"),
            graph->errorText()};
}

/// A groom of one strand along +y from the origin.
HX::GeoObject::Ptr groomAlongY(int systemType = 0) {
    return kobu_test::StrandsBuilder("groom")
        .curve(kobu_test::straight(V3f(0.0f), V3f(0.0f, 1.0f, 0.0f), 3))
        .systemType(systemType)
        .build();
}

TEST(hxKobuComb, CombsSegmentsAlongTheGroomKeepingLengthsAndLeavesLengthAlone) {
    // One strand is the whole groom, so its weight is 1 and the fibre takes its direction;
    // weight 0.5 turns each unit segment half way, to the bisector of +x and +y.
    auto fibres = kobu_test::FibresBuilder("fib")
                      .fibre(kobu_test::straight(V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), 3))
                      .build();
    kobu_test::setValues<float>(*fibres, "length", {9.0f});
    const Combed full = comb(combGraph(), fibres, groomAlongY());
    EXPECT_EQ(full.errors, "");
    ASSERT_EQ(full.points.size(), 3u);
    kobu_test::expectNear(full.points[1], V3f(0.0f, 1.0f, 0.0f));
    kobu_test::expectNear(full.points[2], V3f(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(full.lengths, std::vector<float>{9.0f});

    const Combed half = comb(combGraph(R"(<weight value="0.5"/>)"), fibres, groomAlongY());
    ASSERT_EQ(half.points.size(), 3u);
    const V3f bisector = V3f(1.0f, 1.0f, 0.0f).normalized();
    kobu_test::expectNear(half.points[1], bisector);
    kobu_test::expectNear(half.points[2], 2.0f * bisector);
}

TEST(hxKobuComb, WantsAGroomAndPassesFibresOnWithoutOne) {
    auto fibres = kobu_test::FibresBuilder("fib")
                      .fibre(kobu_test::straight(V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), 3))
                      .build();
    const Combed guideSet = comb(combGraph("", 2), fibres, groomAlongY(1));
    EXPECT_EQ(guideSet.errors, "( comb in None ) A Groom is required as a second input\n");
    EXPECT_TRUE(guideSet.points.empty());

    // A second input that carries no strand system leaves the fibres as they are, silently.
    const Combed none = comb(combGraph("", 1, 1), fibres, groomAlongY());
    EXPECT_EQ(none.errors, "");
    EXPECT_EQ(none.points, fibres->findAttribute<V3f>("P")->values());
}

TEST(hxKobuComb, SameFibresWithOneThreadAndWithAllThreads) {
    Imath::Rand32 random(13);
    kobu_test::FibresBuilder fibreBuilder("fib");
    for (int f = 0; f < 3000; ++f) {
        std::vector<V3f> curve = {V3f(random.nextf(-2, 2), random.nextf(-2, 2), 0.0f)};
        for (int k = 1; k < 3 + f % 9; ++k) {
            curve.push_back(curve.back() + V3f(random.nextf(-0.3f, 0.3f), 0.0f, 0.4f));
        }
        fibreBuilder.fibre(curve, V3f(random.nextf(-0.3f, 0.3f), random.nextf(-0.3f, 0.3f), 1.0f));
    }
    kobu_test::StrandsBuilder groom("groom");
    for (int s = 0; s < 50; ++s) {
        const V3f root(random.nextf(-2, 2), random.nextf(-2, 2), 0.0f);
        groom.curve({root, root + V3f(0.3f, 0.0f, 1.0f), root + V3f(0.9f, 0.4f, 1.5f)});
    }
    const auto fibres = fibreBuilder.build();
    const std::string xml =
        combGraph(R"(<spread value="0.3"/><weightRandom value="0.5"/><weight value="0.9"/>)");
    Combed serial;
    {
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = comb(xml, fibres, groom.build());
    }
    ASSERT_EQ(serial.points.size(), fibres->findAttribute<V3f>("P")->values().size());
    EXPECT_NE(serial.points, fibres->findAttribute<V3f>("P")->values());
    EXPECT_EQ(comb(xml, fibres, groom.build()).points, serial.points);
}

}  // namespace
