/*
 * Tests the import node by loading a graph whose root is one import node with a name pattern and a
 * kind, adding a fixed scene of two meshes, a feather and three strand objects, and evaluating it.
 * Each test checks which scene objects reach the result: mesh kinds yield copies, groom and guide
 * kinds yield one strand system, the feather kind yields feathers, and a pattern matching nothing
 * of the kind yields an empty result with a node error.
 */
#include "nodes/hxKobuImport.h"

#include <gtest/gtest.h>

#include "../fixtures/TestMeshes.h"
#include "GeometryBuilders.h"
#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "nodes/hxKobuNodeFactory.h"
#include "strands/hxKobuStrandSystem.h"

namespace {

// One upright two-vertex curve; systemType 0 is what the groom kind picks up below, 1 what the
// guides kind picks up.
HX::GeoObject::Ptr strands(const std::string& name, int systemType) {
    return kobu_test::StrandsBuilder(name)
        .curve(kobu_test::uprightCurve(Imath::V3f(0.0f), 2))
        .systemType(systemType)
        .build();
}

// A scene of two meshes (one moved by its world matrix), a feather, two grooms and a guide
// set, with one import node of the given pattern and kind as the root.
hxKobuData::Ptr importWith(const std::string& pattern, int kind,
                           hxKobuGraph::Ptr* graphOut = nullptr) {
    auto graph = std::make_shared<hxKobuGraph>(createKobuNode);
    const std::string xml =
        "<kobu root=\"imp\"/><imp type=\"import\"><id value=\"1\"/><geometry value=\"" + pattern +
        "\"/><type value=\"" + std::to_string(kind) + "\"/></imp>";
    // The root attribute names "imp" as the node whose output becomes the result.
    graph->properties().load_string(xml.c_str());
    auto body = kobu_test::quadMesh("body1");
    // Moving body1 by 5 along x lets the first test check that the imported copy comes back with
    // an identity world matrix.
    Imath::M44f moved;
    moved.setTranslation(Imath::V3f(5, 0, 0));
    body->setWorldMatrix(moved);
    graph->addObject(body);
    graph->addObject(kobu_test::pentagonMesh("bodyShape"));
    graph->addObject(std::make_shared<HX::GeoObject>("furFeather", HX::Feather));
    graph->addObject(strands("furA", 0));
    graph->addObject(strands("furB", 0));
    graph->addObject(strands("furGuides", 1));
    auto context = std::make_shared<hxKobuApplicationContext>();
    context->attach(graph);
    // Time 2.0 is what the first test expects on the imported mesh.
    const auto result = context->evaluate(graph, 2.0f, false);
    if (graphOut) {
        *graphOut = graph;
    }
    return result;
}

TEST(hxKobuImport, GeometryImportsFreshCopiesOfMatchingMeshes) {
    // "*" matches every name, yet only the two meshes are imported as geometry.
    const auto all = importWith("*", hxKobuImport::Geometry);
    ASSERT_EQ(all->objectCount(), 2);
    EXPECT_EQ(all->importedSourceCount(), 2);
    const auto body = all->getObject("body1");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->worldMatrix(), Imath::M44f());
    EXPECT_EQ(body->time(), 2.0f);
    EXPECT_NE(body, all->importedSourceObject(0)->mesh) << "the output holds a copy";
    EXPECT_EQ(all->exportName(HX::Mesh, "u"), "s");
    EXPECT_EQ(all->exportName(HX::Mesh, "v"), "t");
    EXPECT_EQ(all->exportName(HX::Mesh, "P"), "P");

    // "?" stands for one character, so "bodyShape" does not match.
    const auto one = importWith("body?", hxKobuImport::Geometry);
    ASSERT_EQ(one->objectCount(), 1);
    EXPECT_NE(one->getObject("body1"), nullptr);
}

TEST(hxKobuImport, StrandSystemsAreSharedAndOnlyTheFirstMatchIsTaken) {
    // furA and furB are both system 0 and furA was added first; the system is held apart from the
    // objects, so the object count stays 0.
    const auto groom = importWith("fur*", hxKobuImport::Groom);
    ASSERT_NE(groom->strandSystem(), nullptr);
    EXPECT_EQ(groom->strandSystem()->name(), "furA");
    EXPECT_EQ(groom->objectCount(), 0);

    const auto guides = importWith("fur*", hxKobuImport::Guides);
    ASSERT_NE(guides->strandSystem(), nullptr);
    EXPECT_EQ(guides->strandSystem()->name(), "furGuides");
}

TEST(hxKobuImport, FeathersOnlyOfTheFeatherType) {
    const auto feathers = importWith("fur*", hxKobuImport::Feather);
    ASSERT_EQ(feathers->objectCount(), 1);
    EXPECT_NE(feathers->getObject("furFeather"), nullptr);
    EXPECT_EQ(feathers->importedSourceCount(), 0);
    EXPECT_EQ(feathers->exportName(HX::Feather, "u"), "s");
}

TEST(hxKobuImport, NothingMatchingIsANodeError) {
    // abc names nothing, furGuides is not a groom, body1 is not a feather, and 7 is none of the
    // named kinds.
    const std::pair<std::string, int> cases[] = {{"abc", hxKobuImport::Geometry},
                                                 {"furGuides", hxKobuImport::Groom},
                                                 {"body1", hxKobuImport::Feather},
                                                 {"*", 7}};
    for (const auto& c : cases) {
        hxKobuGraph::Ptr graph;
        const auto result = importWith(c.first, c.second, &graph);
        EXPECT_EQ(result->objectCount(), 0) << c.first;
        EXPECT_EQ(graph->errorText(),
                  "( imp in None ) No input objects match requested geometry (" + c.first + ")\n");
    }
}

}  // namespace
