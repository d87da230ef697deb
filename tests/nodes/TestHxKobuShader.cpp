/*
 * Tests the shader node by building a shader graph with shapingGraph, wrapping it over fibre
 * objects with makeNodeGraph, evaluating it and reading back the attributes the node writes and
 * the export names it registers for HX::Fibres. allGroups turns on every optional group, so one
 * graph can exercise all of them at once. The tests cover the defaults, every group together,
 * fibres outside the node's group or without vertices, fibres without points, and whether one
 * thread and all threads give the same values.
 */
#include "nodes/hxKobuShader.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "ExpectNear.h"
#include "GeometryBuilders.h"
#include "ShapingNodeGraph.h"

namespace {

using kobu_test::evaluateGraph;
using kobu_test::expectNear;
using kobu_test::makeNodeGraph;
using kobu_test::ParameterValues;
using kobu_test::shapingGraph;
using kobu_test::uprightFibres;
using kobu_test::valuesOf;

/// Every group switched on.
ParameterValues allGroups(ParameterValues parameters) {
    // Each of the six toggles is forced to "true", overriding any value the caller passed for it;
    // other parameters stay as given.
    for (const char* toggle :
         {"doColor", "doHsv", "doShift", "doOcclusion", "doOpacity", "doSpecular"}) {
        parameters[toggle] = "true";
    }
    return parameters;
}

TEST(hxKobuShader, DefaultsGiveEveryVertexAWhiteDiffuseColour) {
    // Two upright fibres of three vertices each, so six vertices get a diffuse colour.
    const auto graph = makeNodeGraph(shapingGraph("shader", {}), {uprightFibres(2, 3)});
    const auto result = evaluateGraph(graph);
    EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
    EXPECT_EQ(valuesOf<Imath::V3f>(result, "fibres", "diffuseColor"),
              std::vector<Imath::V3f>(6, Imath::V3f(1.0f)));
    // With every toggle off, diffuseColor is still written and exported, but no specular attribute
    // such as Ks is created.
    EXPECT_EQ(result->exportedAttributes(HX::Fibres), std::vector<std::string>{"diffuseColor"});
    EXPECT_EQ(result->exportName(HX::Fibres, "diffuseColor"), "diffuse_color");
    EXPECT_FALSE(result->getObject("fibres")->hasAttribute("Ks"));
}

TEST(hxKobuShader, EveryGroupWritesItsAttributesAndExportNames) {
    // Per-fibre values see the root vertex: "$strandu" is 0 there, "$P" the root.
    const auto graph = makeNodeGraph(
        shapingGraph("shader", allGroups({{"diffuseColor", "[$strandu, $id - 100, 0]"},
                                          {"hsvAdjust", "[$id, $strandu, 2]"},
                                          {"maxHueShift", "0.5"},
                                          {"maxSatShift", "$strandu + 2"},
                                          {"maxValShift", "-3"},
                                          {"tipOpacity", "$P"},
                                          {"Ks", "$id * 2"}})),
        {uprightFibres(2, 3)});
    const auto result = evaluateGraph(graph);
    EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();

    const auto colours = valuesOf<Imath::V3f>(result, "fibres", "diffuseColor");
    ASSERT_EQ(colours.size(), 6u);
    for (std::size_t v = 0; v < 6; ++v) {
        // $strandu runs 0, 0.5, 1 along each three-vertex fibre, giving x = 0.5 * (v % 3); $id -
        // 100 gives y = 0 on the first fibre and 1 on the second, so the ids are 100 and 101.
        expectNear(colours[v], {0.5f * static_cast<float>(v % 3), v < 3 ? 0.0f : 1.0f, 0});
    }
    struct Expected {
        const char* attribute;
        const char* exportName;
        std::vector<Imath::V3f> vectors;
        std::vector<float> floats;
    };
    // One value per fibre, read at the root: maxSatShift is 0 + 2 = 2, Ks is 2 * 100 and 2 * 101,
    // and tipOpacity is each root point. occlusionColor, baseOpacity and specularColor were not
    // set, so their rows show the values the node fills in on its own.
    const Expected expected[] = {
        {"hsvAdjust", "hsv_adjust", {{100, 0, 2}, {101, 0, 2}}, {}},
        {"maxHueShift", "max_hue_shift", {}, {0.5f, 0.5f}},
        {"maxSatShift", "max_sat_shift", {}, {2, 2}},
        {"maxValShift", "max_val_shift", {}, {-3, -3}},
        {"occlusionColor", "occlusion_color", {{0.7f, 0.7f, 0.7f}, {0.7f, 0.7f, 0.7f}}, {}},
        {"baseOpacity", "base_opacity", {{0.78f, 0.78f, 0.78f}, {0.78f, 0.78f, 0.78f}}, {}},
        {"tipOpacity", "tip_opacity", {{0, 0, 0}, {1, 0, 0}}, {}},
        {"Ks", "Ks", {}, {200, 202}},
        {"specularColor", "specular_color", {{1, 1, 1}, {1, 1, 1}}, {}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.attribute);
        EXPECT_EQ(result->exportName(HX::Fibres, e.attribute), e.exportName);
        // An empty vector list marks a float attribute and selects the float comparison.
        if (e.vectors.empty()) {
            EXPECT_EQ(valuesOf<float>(result, "fibres", e.attribute), e.floats);
            continue;
        }
        const auto values = valuesOf<Imath::V3f>(result, "fibres", e.attribute);
        ASSERT_EQ(values.size(), 2u);
        expectNear(values[0], e.vectors[0]);
        expectNear(values[1], e.vectors[1]);
    }
    // Ten are exported: diffuseColor plus the nine listed above.
    EXPECT_EQ(result->exportedAttributes(HX::Fibres).size(), 10u);
}

TEST(hxKobuShader, FibresTheNodeDoesNotShadeKeepTheirValues) {
    // The first fibre is outside the group, the third has no vertices; an existing "Ks" of
    // two values is kept where it fits and grows with zeros.
    auto fibres = uprightFibres(2, 2);
    // The third fibre has zero vertices. rootID gives each fibre's first vertex, and the group
    // below holds ids 101 and 102, so only the second and third fibres are shaded.
    kobu_test::setValues<std::int32_t>(*fibres, "numVertices", {2, 2, 0});
    kobu_test::setValues<std::int32_t>(*fibres, "rootID", {0, 2, 4});
    kobu_test::setValues<float>(*fibres, "id", {100, 101, 102});
    kobu_test::setValues<float>(*fibres, "Ks", {7, 8});
    kobu_test::setValues(*fibres, "diffuseColor", std::vector<Imath::V3f>(4, Imath::V3f(9.0f)));
    auto group = std::make_shared<hxKobuData::Group>("chosen");
    group->add("fibres", 101);
    group->add("fibres", 102);
    const auto graph = makeNodeGraph(
        shapingGraph("shader", {{"doSpecular", "true"}, {"Ks", "5"}, {"group", "chosen"}}),
        {fibres}, group);
    const auto result = evaluateGraph(graph);
    EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
    // Fibre one keeps its old 7, fibre two gets 5, and the empty third fibre gets the zero that
    // fills out the two-value attribute to three.
    EXPECT_EQ(valuesOf<float>(result, "fibres", "Ks"), (std::vector<float>{7, 5, 0}));
    // Only the second fibre's two vertices are rewritten, and with doColor off they get the white
    // default.
    EXPECT_EQ(
        valuesOf<Imath::V3f>(result, "fibres", "diffuseColor"),
        (std::vector<Imath::V3f>{Imath::V3f(9), Imath::V3f(9), Imath::V3f(1), Imath::V3f(1)}));
}

TEST(hxKobuShader, FibresWithoutPointsAreLeftAlone) {
    auto fibres = uprightFibres(1, 2);
    // Without P the node writes nothing and reports no error, even with every group on.
    fibres->removeAttribute("P");
    const auto graph = makeNodeGraph(shapingGraph("shader", allGroups({})), {fibres});
    const auto result = evaluateGraph(graph);
    EXPECT_TRUE(graph->errorText().empty()) << graph->errorText();
    std::set<std::string> names;
    result->getObject("fibres")->attributeNames(names);
    std::set<std::string> before;
    fibres->attributeNames(before);
    EXPECT_EQ(names, before);
    EXPECT_TRUE(result->exportedAttributes(HX::Fibres).empty());
}

TEST(hxKobuShader, SameValuesWithOneThread) {
    const auto xml = shapingGraph(
        "shader", allGroups({{"diffuseColor", "[$strandu * $id, $id * 0.5, 0]"}, {"Ks", "$id"}}));
    const auto fibres = uprightFibres(3000, 5);
    const auto shade = [&] {
        const auto result = evaluateGraph(makeNodeGraph(xml, {fibres}));
        return std::make_pair(valuesOf<Imath::V3f>(result, "fibres", "diffuseColor"),
                              valuesOf<float>(result, "fibres", "Ks"));
    };
    decltype(shade()) serial;
    {
        // The limit holds only inside this block; the second shade() call below runs with default
        // parallelism.
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = shade();
    }
    // 3000 fibres of 5 vertices give 15000 colours.
    ASSERT_EQ(serial.first.size(), 15000u);
    EXPECT_EQ(shade(), serial);
}

}  // namespace
