/*
 * Tests that the merge node appends the second input's objects after the first's and keeps the
 * first input's group, and that it passes a lone first input through unchanged. Both inputs here
 * carry the same "body", so the second copy gets the suffix "_duplicate0" rather than replacing or
 * dropping the first.
 */
#include "nodes/hxKobuMerge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryBuilders.h"
#include "NodeTestGraph.h"

namespace {

using kobu_test::evaluateGraph;
using kobu_test::makeNodeGraph;

// A two-point particle object; because both merge inputs output it, their object names are certain
// to clash.
HX::GeoObject::Ptr body() {
    return kobu_test::ParticlesBuilder("body")
        .point(Imath::V3f(0, 0, 0), Imath::V3f(0, 0, 1), 4)
        .point(Imath::V3f(1, 0, 0), Imath::V3f(0, 0, 1), 5)
        .build();
}

TEST(hxKobuMerge, JoinsTheSecondInputWithUniqueNames) {
    // Both inputs come from "prepared" nodes that output a copy of "body" and the group "g".
    auto group = std::make_shared<hxKobuData::Group>("g");
    group->add("body", 4);
    const std::string xml =
        "<kobu root=\"merge1\"/>"
        "<a type=\"prepared\"><id value=\"1\"/></a>"
        "<b type=\"prepared\"><id value=\"2\"/></b>"
        "<merge1 type=\"merge\"><id value=\"3\"/><input0 value=\"1\"/><input1 value=\"2\"/>"
        "</merge1>";
    const auto graph = makeNodeGraph(xml, {body()}, group);
    const auto result = evaluateGraph(graph);
    // One object per input, kept in input order.
    ASSERT_EQ(result->objectCount(), 2);
    EXPECT_EQ(result->getObject(0)->name(), "body");
    EXPECT_EQ(result->getObject(1)->name(), "body_duplicate0");
    // Compared by pointer: the merged data holds input 0's group object itself.
    EXPECT_EQ(result->group("g"), group) << "input 0's group is kept";
    EXPECT_FALSE(graph->hasErrors());
    // Ports are labelled from zero, so the second port reads "Input 1".
    EXPECT_EQ(graph->getNode("merge1")->inputLabel(1), "Input 1");

    // Without a second input the first passes through.
    const auto single = evaluateGraph(
        makeNodeGraph("<kobu root=\"merge1\"/><a type=\"prepared\"><id value=\"1\"/></a>"
                      "<merge1 type=\"merge\"><id value=\"3\"/><input0 value=\"1\"/></merge1>",
                      {body()}));
    EXPECT_EQ(single->objectCount(), 1);
}

}  // namespace
