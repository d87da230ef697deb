/*
 * Covers GeoObject: a new object holds only its "objectId" attribute, an id of -1 and a random
 * version-4 UUID identifier. countForDetail turns a detail class into an element count according
 * to the object type, metadata lives as attributes of a "kobu" child of the metadata document, and
 * the world matrix is a Sampled "ws" attribute interpolated between keyed times. Face sets need a
 * face-set kind, duplicate makes a deep copy with a new identifier, and hash covers name, type and
 * metadata but not the identifier. objectTypeName is checked last.
 */
#include "geo/GeoObject.h"

#include <regex>

#include <gtest/gtest.h>

namespace {

using HX::GeoObject;

// Sizes each counting attribute as asked, so countForDetail can be compared with known numbers:
// "numVertices" gets the given values, the rest get that many elements.
std::shared_ptr<GeoObject> makeObject(int type, int points, std::vector<int> numVertices,
                                      int faces = 0, int corners = 0) {
    auto object = std::make_shared<GeoObject>("obj", type);
    object->createAttribute<Imath::V3f>("P", static_cast<std::size_t>(points), HX::Static);
    object->createAttribute<int>("numVertices", 0, HX::Static)->writableValues() = numVertices;
    object->createAttribute<int>("numFaceVertices", static_cast<std::size_t>(faces), HX::Static);
    object->createAttribute<int>("vertexId", static_cast<std::size_t>(corners), HX::Static);
    return object;
}

TEST(GeoObject, FreshObjectHasOnlyItsIdAndAUniqueIdentifier) {
    GeoObject a("a", HX::Mesh);
    GeoObject b("a", HX::Mesh);
    EXPECT_EQ(a.getObjectId(), -1);
    std::set<std::string> names;
    a.attributeNames(names);
    EXPECT_EQ(names, std::set<std::string>{"objectId"});
    // The pattern is the text form of a version-4 UUID: 4 as the version digit and 8, 9, a or b as
    // the variant digit.
    EXPECT_TRUE(std::regex_match(
        a.identifier(),
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << a.identifier();
    EXPECT_NE(a.identifier(), b.identifier());
    a.setObjectId(5);
    EXPECT_EQ(a.getObjectId(), 5);
}

TEST(GeoObject, CountForDetailFollowsTheObjectType) {
    const auto fibres = makeObject(HX::Fibres, 10, {5, 5});
    const auto mesh = makeObject(HX::Mesh, 8, {}, 6, 24);
    const auto particles = makeObject(HX::Particles, 7, {});
    const auto feather = makeObject(HX::Feather, 4, {});
    const auto strands = makeObject(HX::Strands, 9, {3, 3, 3});
    struct Case {
        const GeoObject* object;
        int detail;
        int expected;
    };
    // For the fibres Uniform is the curve count 2, Vertex the 10 points, and Varying 6 matches two
    // curves of 5 − 2 each; the mesh counts points for Uniform and Varying, faces for Face and
    // corners for FaceVertex; details 0 and 7 fall outside every class and give 0.
    const Case cases[] = {
        {fibres.get(), HX::Constant, 1},
        {fibres.get(), HX::Uniform, 2},
        {fibres.get(), HX::Vertex, 10},
        {fibres.get(), HX::Varying, 6},
        {fibres.get(), HX::Face, 0},
        {mesh.get(), HX::Uniform, 8},
        {mesh.get(), HX::Varying, 8},
        {mesh.get(), HX::Face, 6},
        {mesh.get(), HX::FaceVertex, 24},
        {particles.get(), HX::Uniform, 7},
        {particles.get(), HX::FaceVertex, 0},
        {feather.get(), HX::Uniform, 1},
        {strands.get(), HX::Uniform, 0},
        {strands.get(), HX::Varying, 9},
        {mesh.get(), 0, 0},
        {mesh.get(), 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.object->countForDetail(c.detail), c.expected)
            << HX::objectTypeName(c.object->type()) << " detail " << c.detail;
    }
    // A mesh without "P" has nothing to count at any vertex.
    EXPECT_EQ(GeoObject("empty", HX::Mesh).countForDetail(HX::Vertex), 0);
}

TEST(GeoObject, MetaDataLivesOnTheKobuElement) {
    GeoObject object("o", HX::Fibres);
    EXPECT_EQ(object.getMetaData("source_object", ""), "");
    object.setMetaData("source_object", "body");
    // A second set of the same key overwrites the first instead of adding a duplicate.
    object.setMetaData("source_object", "head");
    object.setMetaData("instanceObject", "leaf");
    EXPECT_EQ(object.getMetaData("source_object", "x"), "head");
    EXPECT_EQ(object.metaData().child("kobu").attribute("instanceObject").value(),
              std::string("leaf"));
    EXPECT_EQ(object.getMetaData("other", "fallback"), "fallback");
}

TEST(GeoObject, WorldMatrixDefaultsToIdentityAndIsSampled) {
    GeoObject object("o", HX::Mesh);
    EXPECT_EQ(object.worldMatrix(), Imath::M44f());
    object.setTime(1.0f);
    Imath::M44f moved;
    moved.setTranslation(Imath::V3f(2.0f, 0.0f, 0.0f));
    object.setWorldMatrix(moved);
    object.setTime(3.0f);
    object.setWorldMatrix(Imath::M44f());
    object.setTime(2.0f);
    // With x = 2 keyed at time 1 and x = 0 at time 3, time 2 lies halfway and reads x = 1.
    EXPECT_EQ(object.worldMatrix().translation(), Imath::V3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(object.findAttribute<Imath::M44f>("ws")->temporalType(), HX::Sampled);
}

TEST(GeoObject, FaceSetsNeedAFaceSetKind) {
    GeoObject object("o", HX::Mesh);
    object.createAttribute<int>("plain", 0, HX::Static)->writableValues() = {1, 2};
    auto marked = object.createAttribute<int>("left", 0, HX::Static);
    marked->writableValues() = {4, 2, 4};
    marked->setFaceSetKind(1);
    // The set starts non-empty to show getFaceSet clears it even when it refuses.
    std::set<int> faces{99};
    EXPECT_FALSE(object.getFaceSet("plain", faces));
    EXPECT_TRUE(faces.empty());
    EXPECT_TRUE(object.getFaceSet("left", faces));
    // Values 4, 2, 4 become the set {2, 4}; duplicates merge.
    EXPECT_EQ(faces, (std::set<int>{2, 4}));
    EXPECT_FALSE(object.getFaceSet("missing", faces));
}

// The copy must match the source in name, type, id, metadata and attribute values, but own its
// storage: changing the copy leaves the source alone and changes only the copy's hash.
TEST(GeoObject, DuplicateIsADeepCopyWithANewIdentifierAndTheSameHash) {
    GeoObject source("fur", HX::Fibres);
    source.setObjectId(3);
    source.setMetaData("source_object", "body");
    source.createAttribute<float>("width", 2, HX::Static)->writableValues() = {0.5f, 0.25f};
    const auto copy = source.duplicate();
    EXPECT_EQ(copy->name(), "fur");
    EXPECT_EQ(copy->type(), HX::Fibres);
    EXPECT_EQ(copy->getObjectId(), 3);
    EXPECT_EQ(copy->getMetaData("source_object", ""), "body");
    EXPECT_NE(copy->identifier(), source.identifier());
    EXPECT_EQ(copy->findAttribute<float>("width")->values(), (std::vector<float>{0.5f, 0.25f}));

    HX::HashState sourceHash, copyHash;
    source.hash(sourceHash);
    copy->hash(copyHash);
    EXPECT_EQ(sourceHash.text(), copyHash.text()) << "the identifier is not hashed";

    copy->findAttribute<float>("width")->writableValues()[0] = 1.0f;
    EXPECT_EQ(source.findAttribute<float>("width")->values()[0], 0.5f);
    HX::HashState changed;
    copy->hash(changed);
    EXPECT_NE(changed.text(), sourceHash.text());
}

TEST(GeoObject, HashCoversNameMetaDataAndType) {
    auto hashOf = [](const GeoObject& object) {
        HX::HashState state;
        object.hash(state);
        return state.text();
    };
    // Each variant differs from the base in one respect only, so each inequality isolates one
    // hashed field.
    GeoObject base("a", HX::Mesh);
    GeoObject renamed("b", HX::Mesh);
    GeoObject retyped("a", HX::Fibres);
    GeoObject annotated("a", HX::Mesh);
    annotated.setMetaData("k", "v");
    EXPECT_NE(hashOf(base), hashOf(renamed));
    EXPECT_NE(hashOf(base), hashOf(retyped));
    EXPECT_NE(hashOf(base), hashOf(annotated));
}

TEST(ObjectType, DisplayNamesInCodeOrder) {
    EXPECT_EQ(HX::objectTypeName(0), "None");
    EXPECT_EQ(HX::objectTypeName(4), "Fibres");
    EXPECT_EQ(HX::objectTypeName(6), "Subidvision Surface");
    EXPECT_EQ(HX::objectTypeName(9), "Feather");
    // Indices outside 0 to 9 give an empty name.
    EXPECT_EQ(HX::objectTypeName(10), "");
    EXPECT_EQ(HX::objectTypeName(-1), "");
}

}  // namespace
