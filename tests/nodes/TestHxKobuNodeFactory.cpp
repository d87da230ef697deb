/*
 * Checks the node factory's table against the graph format. Its names must match the format's 23
 * node types exactly, with none listed twice. Unknown names must yield null from both lookup and
 * creation. Every row with a maker must build a node whose type name, input port count and
 * category match that row.
 */
#include "nodes/hxKobuNodeFactory.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/hxKobuNode.h"
#include "engine/hxKobuNodeType.h"

namespace {

TEST(hxKobuNodeFactory, EveryTypeOfTheGraphFormatHasOneRow) {
    const std::set<std::string> formatTypes = {
        "grow",         "width",   "group",     "merge",     "comb",     "convert",
        "clumping",     "blend",   "guide",     "scatter",   "import",   "bend",
        "scraggle",     "shader",  "attribute", "transform", "instance", "direction",
        "displacement", "texture", "reference", "motion",    "curl"};
    const auto& names = kobuNodeTypeNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), formatTypes);
    // Set equality alone would hide a name listed twice; the size comparison catches that.
    EXPECT_EQ(names.size(), formatTypes.size()) << "no type has two rows";
    EXPECT_EQ(findKobuNodeType("nosuchtype"), nullptr);
    EXPECT_EQ(createKobuNode("nosuchtype"), nullptr);
}

TEST(hxKobuNodeFactory, EveryRowWithAMakerMakesANodeOfItsTypeAndTraits) {
    for (const std::string& name : kobuNodeTypeNames()) {
        const hxKobuNodeType* type = findKobuNodeType(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_EQ(type->name, name);
        const auto node = createKobuNode(name);
        // A row without a maker is allowed, but createKobuNode must then return null instead of a
        // node.
        if (!type->make) {
            EXPECT_EQ(node, nullptr) << name << " has no implementation yet";
            continue;
        }
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->typeName(), name);
        EXPECT_EQ(node->traits().inputPorts, type->traits.inputPorts) << name;
        // Required inputs can never exceed the ports a node declares.
        EXPECT_LE(node->traits().requiredInputs, node->traits().inputPorts) << name;
        EXPECT_EQ(node->category(), type->traits.category) << name;
    }
}

}  // namespace
