/*
 * Tests the named attribute container. createAttribute replaces a Static attribute, or one of
 * another type, with a new object. A Sampled attribute of the same type is reused, and only its
 * sample at the current time is refilled. setTime moves only Sampled attributes, and
 * attributeNames hides internal ones. copyAttributesTo copies into a new or existing container,
 * and memorySize and hash follow contents regardless of insertion order.
 */
#include "geo/AttributeContainer.h"

#include <gtest/gtest.h>

namespace {

using HX::AttributeContainer;

TEST(AttributeContainer, CreateStaticDiscardsOldSamplesAndFlags) {
    AttributeContainer container;
    auto first = container.createAttribute<int>("a", 3, HX::Static);
    first->writableValues() = {7, 8, 9};
    first->setFlags(0x9);
    // Recreating a Static name yields a new zero-filled attribute with cleared flags, while the
    // first pointer still holds the old values.
    auto second = container.createAttribute<int>("a", 2, HX::Static);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->values(), (std::vector<int>{0, 0}));
    EXPECT_EQ(second->flags(), 0);
    EXPECT_EQ(first->values(), (std::vector<int>{7, 8, 9})) << "holders keep the old attribute";
}

TEST(AttributeContainer, CreateSampledKeepsOtherSamplesAndRefillsTheCurrentOne) {
    AttributeContainer container;
    container.setTime(1.0f);
    auto matrices = container.createAttribute<Imath::M44f>("m", 1, HX::Sampled);
    matrices->writableValues()[0].setTranslation(Imath::V3f(1.0f, 2.0f, 3.0f));
    container.setTime(2.0f);
    // The time-1 sample keeps its translation; the time-2 sample is overwritten with a zero
    // matrix.
    matrices->writableValues() = {Imath::M44f(0.0f)};

    // Same name, type and Sampled mode return the same object, with the time-2 sample refilled to
    // two default identity matrices.
    auto again = container.createAttribute<Imath::M44f>("m", 2, HX::Sampled);
    EXPECT_EQ(again, matrices);
    EXPECT_EQ(again->currentTime(), 2.0f);
    EXPECT_EQ(again->values(), (std::vector<Imath::M44f>(2, Imath::M44f())));
    EXPECT_EQ(again->valuesAt(1.0f)[0].translation(), Imath::V3f(1.0f, 2.0f, 3.0f));
}

TEST(AttributeContainer, CreateReplacesAnAttributeOfAnotherTypeAndLookupsCheckTheType) {
    AttributeContainer container;
    container.createAttribute<float>("x", 1, HX::Sampled);
    // The int replaces the float under "x"; a lookup with the wrong type returns null, the same as
    // a missing name.
    auto ints = container.createAttribute<int>("x", 4, HX::Sampled);
    EXPECT_EQ(container.getAttribute("x"), ints);
    EXPECT_EQ(container.findAttribute<int>("x"), ints);
    EXPECT_EQ(container.findAttribute<float>("x"), nullptr);
    EXPECT_EQ(container.findAttribute<int>("missing"), nullptr);
    EXPECT_EQ(container.getAttribute("missing"), nullptr);
}

TEST(AttributeContainer, SetTimeMovesOnlySampledAttributes) {
    AttributeContainer container;
    auto fixed = container.createAttribute<float>("s", 1, HX::Static);
    auto moving = container.createAttribute<float>("m", 1, HX::Sampled);
    fixed->setCurrentTime(0.5f);
    // The Static attribute stays at 0.5 while the Sampled one follows to 3.
    container.setTime(3.0f);
    EXPECT_EQ(container.time(), 3.0f);
    EXPECT_EQ(fixed->currentTime(), 0.5f);
    EXPECT_EQ(moving->currentTime(), 3.0f);
}

TEST(AttributeContainer, NamesLeaveOutInternalAttributes) {
    AttributeContainer container;
    // Names with the 0x8 bit are left out, with or without other bits, while 0x3 | 0x10 has no 0x8
    // and stays listed.
    container.createAttribute<int>("visible", 1, HX::Static)->setFlags(0x3 | 0x10);
    container.createAttribute<int>("hidden", 1, HX::Static)->setFlags(0x8);
    container.createAttribute<int>("hiddenToo", 1, HX::Static)->setFlags(0x8 | 0x1 | 0x40);
    std::set<std::string> names;
    container.attributeNames(names);
    EXPECT_EQ(names, std::set<std::string>{"visible"});
}

TEST(AttributeContainer, CopyIntoEmptyOrExistingTarget) {
    AttributeContainer source;
    source.setTime(2.0f);
    source.createAttribute<Imath::V3f>("P", 2, HX::Sampled)->writableValues()[1] =
        Imath::V3f(1.0f, 2.0f, 3.0f);
    source.createAttribute<Imath::C3f>("Cd", 1, HX::Static);

    // A null target makes copyAttributesTo create and return a new container that takes the
    // source's time.
    auto created = source.copyAttributesTo(nullptr);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->time(), 2.0f);
    EXPECT_EQ(created->findAttribute<Imath::V3f>("P")->values()[1], Imath::V3f(1.0f, 2.0f, 3.0f));
    EXPECT_NE(created->getAttribute("P"), source.getAttribute("P")) << "copies are deep";

    auto existing = std::make_shared<AttributeContainer>();
    existing->createAttribute<int>("P", 5, HX::Static);
    existing->createAttribute<int>("kept", 1, HX::Static);
    // Same-named attributes are replaced, so P becomes a V3f; new ones are added and names the
    // source lacks are kept.
    source.copyAttributesTo(existing);
    EXPECT_NE(existing->findAttribute<Imath::V3f>("P"), nullptr);
    EXPECT_NE(existing->findAttribute<int>("kept"), nullptr);
    EXPECT_NE(existing->findAttribute<Imath::C3f>("Cd"), nullptr);
}

TEST(AttributeContainer, MemorySizeAndHashFollowContent) {
    AttributeContainer a;
    EXPECT_EQ(a.memorySize(), 0u);
    a.createAttribute<Imath::M44f>("m", 2, HX::Static);
    a.createAttribute<int>("i", 3, HX::Static);
    // Two 4x4 float matrices at 64 bytes each plus three 4-byte ints: 128 + 12 = 140.
    EXPECT_EQ(a.memorySize(), 2 * 64u + 3 * 4u);

    // Same content added in another order hashes the same; a changed value does not.
    AttributeContainer b;
    b.createAttribute<int>("i", 3, HX::Static);
    b.createAttribute<Imath::M44f>("m", 2, HX::Static);
    HX::HashState hashA, hashB;
    a.hash(hashA);
    b.hash(hashB);
    EXPECT_EQ(hashA.text(), hashB.text());
    // Changing one int from 0 to 1 is enough to change the hash.
    b.findAttribute<int>("i")->writableValues()[2] = 1;
    HX::HashState changed;
    b.hash(changed);
    EXPECT_NE(changed.text(), hashA.text());
}

}  // namespace
