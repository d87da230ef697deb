/*
 * Checks mergeInto, which folds one node data set into another. An input object whose name is
 * taken joins under the next free name_duplicateN, shared rather than copied. The input's groups
 * that name it are rewritten to the new name, while groups with clashing names keep the output's
 * version. Export names, imported sources, instance sources and the strand system are carried over
 * alongside.
 */
#include "nodes/merge/MergeData.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "strands/hxKobuStrandSystem.h"

namespace {

using kobu::merge::mergeInto;

// Collects object names in the data's own order, so comparing against a list also checks the
// order.
std::vector<std::string> objectNames(const hxKobuData& data) {
    std::vector<std::string> names;
    for (const auto& object : data.objects()) {
        names.push_back(object->name());
    }
    return names;
}

// Adds an empty fibres object and returns the pointer addObject gives back, which the tests
// compare against the merged result.
HX::GeoObject::Ptr addFibres(hxKobuData& data, const std::string& name) {
    return data.addObject(std::make_shared<HX::GeoObject>(name, HX::Fibres));
}

std::shared_ptr<hxKobuData::Group> addGroup(hxKobuData& data, const std::string& name,
                                            const std::string& object, std::int32_t id) {
    auto group = std::make_shared<hxKobuData::Group>(name);
    group->add(object, id);
    data.addGroup(group);
    return group;
}

TEST(MergeData, ClashingNamesBecomeDuplicatesAndGroupsFollowThem) {
    hxKobuData output;
    addFibres(output, "body");
    // duplicate0 is already taken, so the clash must skip to duplicate1.
    addFibres(output, "body_duplicate0");
    addGroup(output, "kept", "body", 1);

    hxKobuData input;
    const auto clash = addFibres(input, "body");
    const auto fresh = addFibres(input, "tail");
    addGroup(input, "kept", "body", 2);
    const auto untouched = addGroup(input, "tails", "tail", 3);
    // "bodies" refers to the clashing input object and must follow its rename.
    addGroup(input, "bodies", "body", 4);

    mergeInto(output, input);

    EXPECT_EQ(objectNames(output),
              (std::vector<std::string>{"body", "body_duplicate0", "body_duplicate1", "tail"}));
    EXPECT_EQ(output.getObject("body_duplicate1"), clash) << "shared, renamed, not copied";
    EXPECT_EQ(output.getObject("tail"), fresh);

    // The output's own group wins a name clash.
    EXPECT_EQ(output.group("kept")->ids("body"), hxKobuData::Group::IdSet{1});
    // A group that names no renamed object is shared as it is ...
    EXPECT_EQ(output.group("tails"), untouched);
    // ... and one that does names the object by its new name, so it still selects element 4
    // of the merged object and nothing of the output's own "body".
    const auto bodies = output.group("bodies");
    EXPECT_FALSE(bodies->hasObject("body"));
    EXPECT_EQ(bodies->ids("body_duplicate1"), hxKobuData::Group::IdSet{4});
    EXPECT_EQ(input.group("bodies")->ids("body"), hxKobuData::Group::IdSet{4})
        << "the upstream group is left alone";
}

TEST(MergeData, CarriesTheInputsTables) {
    hxKobuData output;
    output.setExportName(HX::Fibres, "width", "width");
    output.setExportName(HX::Fibres, "P", "P");
    auto ownSurface = std::make_shared<hxKobuObject>();
    output.addImportedSourceObject(ownSurface);

    hxKobuData input;
    // Input names win a clash (width becomes radius), names only the output has stay, and names
    // only the input has are added.
    input.setExportName(HX::Fibres, "width", "radius");
    input.setExportName(HX::Particles, "id", "point_id");
    auto inputSurface = std::make_shared<hxKobuObject>();
    input.addImportedSourceObject(inputSurface);
    auto leaf = std::make_shared<HX::GeoObject>("leaf", HX::Mesh);
    input.addInstanceSource(leaf);
    HX::GeoObject strands("guides", HX::Strands);
    auto system = std::make_shared<hxKobuStrandSystem>(strands, 0);
    input.setStrandSystem(system);

    mergeInto(output, input);

    EXPECT_EQ(output.exportName(HX::Fibres, "width"), "radius");
    EXPECT_EQ(output.exportName(HX::Fibres, "P"), "P");
    EXPECT_EQ(output.exportName(HX::Particles, "id"), "point_id");
    // The input's imported sources are appended after the output's own, keeping both.
    ASSERT_EQ(output.importedSourceCount(), 2);
    EXPECT_EQ(output.importedSourceObject(0), ownSurface);
    EXPECT_EQ(output.importedSourceObject(1), inputSurface);
    EXPECT_EQ(output.instanceSource("leaf"), leaf);
    EXPECT_EQ(output.strandSystem(), system);

    // An input without a strand system leaves the output's in place.
    hxKobuData plain;
    mergeInto(output, plain);
    EXPECT_EQ(output.strandSystem(), system);
}

}  // namespace
