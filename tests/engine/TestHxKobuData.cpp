/*
 * Tests the hxKobuData container on its own: its name-keyed tables for groups, textures and
 * instance sources, export names per object type, and group id sets. It also covers derivedFrom,
 * which builds a downstream container from a source one. Each test fills a default-constructed
 * container and reads it back, with no graph or node involved.
 */
#include "engine/hxKobuData.h"

#include <gtest/gtest.h>

namespace {

// Adding a second entry under an existing name replaces the first instead of keeping both, and
// unknown names read back as null.
TEST(hxKobuData, TablesReplaceEntriesByName) {
    hxKobuData data;
    auto first = std::make_shared<hxKobuData::Group>("g");
    auto second = std::make_shared<hxKobuData::Group>("g");
    data.addGroup(first);
    data.addGroup(second);
    EXPECT_EQ(data.group("g"), second);
    EXPECT_EQ(data.group("missing"), nullptr);

    auto textureA = std::make_shared<hxKobuTextureData>();
    auto textureB = std::make_shared<hxKobuTextureData>();
    data.setTexture("t", textureA);
    data.setTexture("t", textureB);
    EXPECT_EQ(data.texture("t"), textureB);
    EXPECT_EQ(data.texture("u"), nullptr);

    auto leafA = std::make_shared<HX::GeoObject>("leaf", HX::Mesh);
    auto leafB = std::make_shared<HX::GeoObject>("leaf", HX::Mesh);
    data.addInstanceSource(leafA);
    data.addInstanceSource(leafB);
    EXPECT_EQ(data.instanceSource("leaf"), leafB);
    EXPECT_EQ(data.instanceSource("bark"), nullptr);
}

TEST(hxKobuData, ExportNamesPerObjectType) {
    hxKobuData data;
    // An attribute never named for export yields an empty string.
    EXPECT_EQ(data.exportName(HX::Fibres, "width"), "");
    data.setExportName(HX::Fibres, "width", "w");
    // The second call for the same type and attribute overwrites "w" with "radius", and the
    // attribute is still listed once.
    data.setExportName(HX::Fibres, "width", "radius");
    EXPECT_EQ(data.exportName(HX::Fibres, "width"), "radius");
    EXPECT_EQ(data.exportName(HX::Particles, "width"), "");
    EXPECT_EQ(data.exportedAttributes(HX::Fibres), std::vector<std::string>{"width"});
    // Type codes with no table, such as 42 or -1, give empty results instead of failing.
    EXPECT_EQ(data.exportName(42, "width"), "");
    EXPECT_TRUE(data.exportedAttributes(-1).empty());
}

TEST(hxKobuData, GroupsHoldSortedIdsPerObject) {
    hxKobuData::Group group("g");
    // Ids are held in a sorted set, so adding 5 then 1 reads back {1, 5}.
    group.add("a", 5);
    group.add("a", 1);
    // addObject registers "b" with an empty id set, so it counts among the two objectNames even
    // with no ids.
    group.addObject("b");
    EXPECT_EQ(group.ids("a"), (hxKobuData::Group::IdSet{1, 5}));
    EXPECT_TRUE(group.hasObject("b"));
    EXPECT_TRUE(group.ids("b").empty());
    EXPECT_TRUE(group.ids("c").empty());
    EXPECT_EQ(group.objectNames().size(), 2u);
}

TEST(hxKobuData, DerivedContainerCarriesOnlyWhatFlowsDownstream) {
    hxKobuData source;
    source.setTime(3.0f);
    source.addObject(std::make_shared<HX::GeoObject>("fibres", HX::Fibres));
    source.addGroup(std::make_shared<hxKobuData::Group>("g"));
    source.setTexture("t", std::make_shared<hxKobuTextureData>());
    source.setExportName(HX::Fibres, "width", "w");
    auto mesh = std::make_shared<hxKobuObject>();
    mesh->name = "body";
    source.addImportedSourceObject(mesh);
    source.addInstanceSource(std::make_shared<HX::GeoObject>("leaf", HX::Mesh));

    // derivedFrom keeps the source's time (3.0, not the 1.0 passed), its imported source objects
    // and its instance sources. It drops objects, groups, textures and export names.
    const auto derived = hxKobuData::derivedFrom(source, 1.0f);
    EXPECT_EQ(derived->time(), 3.0f);
    EXPECT_EQ(derived->objectCount(), 0);
    EXPECT_EQ(derived->group("g"), nullptr);
    EXPECT_EQ(derived->texture("t"), nullptr);
    EXPECT_EQ(derived->exportName(HX::Fibres, "width"), "");
    EXPECT_EQ(derived->importedSourceObject(0), mesh);
    // Indexes past the end of the imported list, and any index on an empty container, return null.
    EXPECT_EQ(derived->importedSourceObject(1), nullptr);
    EXPECT_EQ(derived->importedSourceCount(), 1);
    EXPECT_NE(derived->instanceSource("leaf"), nullptr);
    EXPECT_EQ(derived->strandSystem(), nullptr);
    EXPECT_EQ(hxKobuData().importedSourceObject(0), nullptr);
}

}  // namespace
