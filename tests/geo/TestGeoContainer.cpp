/*
 * Exercises GeoContainer, an ordered list of GeoObjects that can also be looked up by name, with
 * each object's id kept equal to its position. The tests cover replacing by name, lookups that
 * miss, removal with renumbering, a cursor that walks objects of one type, time passed on to
 * objects present and added later, copyTo into a new or an existing container under any thread
 * count, and memorySize. namesAndIds also checks that every listed object is found again under its
 * name.
 */
#include "geo/GeoContainer.h"

#include <tbb/global_control.h>

#include <gtest/gtest.h>

namespace {

using HX::GeoContainer;
using HX::GeoObject;

GeoObject::Ptr object(const std::string& name, int type = HX::Mesh) {
    return std::make_shared<GeoObject>(name, type);
}

// Encodes each object as its name followed by its id, so "b0" means b sits at index 0.
std::vector<std::string> namesAndIds(const GeoContainer& container) {
    std::vector<std::string> result;
    for (const auto& o : container.objects()) {
        result.push_back(o->name() + std::to_string(o->getObjectId()));
        EXPECT_EQ(container.getObject(o->name()), o);
    }
    return result;
}

TEST(GeoContainer, AddingAnExistingNameReplacesItAtTheEnd) {
    GeoContainer container;
    container.addObject(object("a"));
    container.addObject(object("b"));
    container.addObject(object("c"));
    // Re-adding "a" removes the old a from the front, so b and c move down to ids 0 and 1 and the
    // new a gets id 2.
    const auto newA = container.addObject(object("a"));
    EXPECT_EQ(namesAndIds(container), (std::vector<std::string>{"b0", "c1", "a2"}));
    EXPECT_EQ(container.getObject("a"), newA);
}

TEST(GeoContainer, LookupsOutOfRangeGiveEmptyPointers) {
    GeoContainer container;
    container.addObject(object("a"));
    EXPECT_EQ(container.getObject(-1), nullptr);
    EXPECT_EQ(container.getObject(1), nullptr);
    EXPECT_EQ(container.getObject(""), nullptr);
    EXPECT_EQ(container.getObject("zz"), nullptr);
    EXPECT_NE(container.getObject(0), nullptr);
}

TEST(GeoContainer, RemoveRenumbersAndClearEmpties) {
    GeoContainer container;
    for (const char* name : {"a", "b", "c", "d"}) {
        container.addObject(object(name));
    }
    // Removal matches by name: fresh objects named b and d remove the stored ones, and "nope"
    // matches nothing and changes nothing.
    container.removeObjects({object("b"), object("d"), object("nope")});
    EXPECT_EQ(namesAndIds(container), (std::vector<std::string>{"a0", "c1"}));
    EXPECT_EQ(container.getObject("b"), nullptr);
    container.clearObjects();
    EXPECT_EQ(container.objectCount(), 0);
    EXPECT_EQ(container.getObject("a"), nullptr);
}

TEST(GeoContainer, CursorVisitsObjectsOfTheFilteredType) {
    GeoContainer container;
    container.addObject(object("m1", HX::Mesh));
    container.addObject(object("f1", HX::Fibres));
    container.addObject(object("m2", HX::Mesh));
    container.addObject(object("f2", HX::Fibres));

    auto visit = [&](int type) {
        std::vector<std::string> names;
        // beginObjects must come first to set the filter; once the walk passes the last match,
        // currentObject returns null.
        for (container.beginObjects(type); !container.atEnd(); container.nextObject()) {
            names.push_back(container.currentObject()->name());
        }
        EXPECT_EQ(container.currentObject(), nullptr);
        return names;
    };
    // Type 0 acts as no filter and visits every object in order; a type with no objects gives an
    // empty walk.
    EXPECT_EQ(visit(0), (std::vector<std::string>{"m1", "f1", "m2", "f2"}));
    EXPECT_EQ(visit(HX::Fibres), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_TRUE(visit(HX::Particles).empty());
}

TEST(GeoContainer, TimeReachesObjectsWhenSetAndWhenAdded) {
    GeoContainer container;
    auto early = container.addObject(object("early"));
    // The attribute is Sampled, so setTime on the container reaches it through its object.
    auto width = early->createAttribute<float>("w", 1, HX::Sampled);
    container.setTime(4.0f);
    EXPECT_EQ(early->time(), 4.0f);
    EXPECT_EQ(width->currentTime(), 4.0f);
    auto late = container.addObject(object("late"));
    EXPECT_EQ(late->time(), 4.0f);
}

// Forty alternating mesh and fibre objects, each with a distinct value and metadata, plus a time
// and a property, so a copy that drops or reorders anything changes the hash.
GeoContainer::Ptr sampleContainer() {
    auto container = std::make_shared<GeoContainer>();
    container->setTime(1.5f);
    container->properties().append_child("kobu").append_attribute("seed").set_value("7");
    for (int i = 0; i < 40; ++i) {
        auto o =
            container->addObject(object("o" + std::to_string(i), i % 2 ? HX::Fibres : HX::Mesh));
        o->createAttribute<float>("v", 3, HX::Sampled)->writableValues()[1] = static_cast<float>(i);
        o->setMetaData("source_object", "m" + std::to_string(i));
    }
    return container;
}

std::string hashText(const GeoContainer& container) {
    HX::HashState state;
    container.hash(state);
    return state.text();
}

TEST(GeoContainer, CopyToPreservesOrderPropertiesAndContentWithAnyThreadCount) {
    const auto source = sampleContainer();
    std::string serialHash;
    {
        // With parallelism capped at one the copy is made serially; its hash must match the one
        // from the unrestricted copy below.
        tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serialHash = hashText(*source->copyTo(nullptr));
    }
    // Copying into an existing container keeps that container, its identifier and its object, and
    // appends the copies after it, so their ids start at 1.
    auto target = std::make_shared<GeoContainer>();
    target->addObject(object("stale"));
    const std::string targetId = target->identifier();
    const auto copy = source->copyTo(target);

    EXPECT_EQ(copy, target);
    EXPECT_EQ(copy->identifier(), targetId);
    EXPECT_EQ(copy->time(), 1.5f);
    ASSERT_EQ(copy->objectCount(), 41);
    EXPECT_EQ(copy->getObject(0)->name(), "stale");
    for (int i = 0; i < 40; ++i) {
        const auto original = source->getObject(i);
        const auto duplicate = copy->getObject(i + 1);
        EXPECT_EQ(duplicate->name(), original->name());
        EXPECT_NE(duplicate, original);
        EXPECT_EQ(duplicate->getObjectId(), i + 1);
    }
    EXPECT_STREQ(copy->properties().child("kobu").attribute("seed").value(), "7");
    // Once the extra object is removed, the copy must hash the same as the source, showing order
    // and content survived.
    copy->removeObjects({object("stale")});
    EXPECT_EQ(hashText(*copy), hashText(*source));
    EXPECT_EQ(serialHash, hashText(*source));
}

TEST(GeoContainer, MemorySizeSumsObjects) {
    GeoContainer container;
    // An empty container reports zero bytes; below, ten V3f of 12 bytes and five ints of 4 bytes
    // are counted at their raw sizes.
    EXPECT_EQ(container.memorySize(), 0u);
    container.addObject(object("a"))->createAttribute<Imath::V3f>("P", 10, HX::Static);
    container.addObject(object("b"))->createAttribute<int>("n", 5, HX::Static);
    // Each object also holds its one-element "objectId".
    EXPECT_EQ(container.memorySize(), 10 * 12u + 5 * 4u + 2 * 4u);
}

}  // namespace
