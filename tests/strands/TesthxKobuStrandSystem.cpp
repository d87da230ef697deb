/*
 * Tests hxKobuStrandSystem on strands objects built with the kobu_test helpers, checking the
 * results through its accessors. Each test builds a GeoObject and sets per-object and per-strand
 * attributes with setValues. It then constructs the system, through create or the constructor.
 * Before any nearestGuideWeights or guideInfluences query the tests call prepare(). Binding tests
 * first build a GeoTriMeshFn's transforms and then pass it to setSurface. Some tests capture
 * stderr to check what the system reports about malformed input, and weight queries write into the
 * arrays of a Slots value.
 */
#include "strands/hxKobuStrandSystem.h"

#include <cstdint>
#include <string>
#include <vector>

#include <ImathQuat.h>
#include <ImathRandom.h>
#include <gtest/gtest.h>

#include "ExpectNear.h"

#include "geo/GeoTriMeshFn.h"
#include "../fixtures/TestMeshes.h"
#include "GeometryBuilders.h"

namespace {

using kobu_test::expectNear;

using HX::GeoObject;
using HX::GeoTriMeshFn;
using Imath::M33f;
using Imath::V3f;
using kobu_test::setValues;

// Builds count points one unit apart along +z from start. For example, line(3, V3f(0, 0, 1)) gives
// (0,0,1), (0,0,2) and (0,0,3), so a strand made from it has length count − 1.
std::vector<V3f> line(int count, const V3f& start) {
    std::vector<V3f> points;
    for (int k = 0; k < count; ++k) {
        points.push_back(start + V3f(0.0f, 0.0f, static_cast<float>(k)));
    }
    return points;
}

/// Slots for one query.
struct Slots {
    // These zero-initialised arrays of kInfluenceSlots entries are passed to the queries as output
    // buffers, so slots a query leaves alone read as 0.
    std::int32_t indices[hxKobuStrandSystem::kInfluenceSlots] = {};
    float weights[hxKobuStrandSystem::kInfluenceSlots] = {};
    float distances[hxKobuStrandSystem::kInfluenceSlots] = {};
};

// With one repeated end, each strand drops its first and last point. The 5 points from z = 0
// become 3 points from z = 1, with length 2. The 4 points from (2,0,0) become 2 points from
// (2,0,1), and the 1-point strand keeps none. Of the float attributes, density, part_a, part_b and
// part_randomness are kept. lockToSurface (also three values), wrongLength (two values for three
// strands) and the object-level partRandomness are not.
TEST(hxKobuStrandSystem, BuildsStrandsWithoutTheirRepeatedEnds) {
    const auto object = kobu_test::strandsObject(
        "groom", {line(5, V3f(0.0f)), line(1, V3f(1, 0, 0)), line(4, V3f(2, 0, 0))},
        {V3f(0, 0, 1), V3f(0, 1, 0), V3f(1, 0, 0)});
    setValues<std::int32_t>(*object, "stickToSurface", {1});
    setValues<std::int32_t>(*object, "maxNumberOfGuideInfluences", {4});
    setValues<std::int32_t>(*object, "hasExplicitGuideReference", {1});
    setValues<std::int32_t>(*object, "ui_selected", {0, 1, 0});
    setValues<float>(*object, "radiusOfInfluence", {0.5f});
    setValues<float>(*object, "partRandomness", {0.25f});
    setValues<float>(*object, "density", {1, 2, 3});
    setValues<float>(*object, "part_b", {0, 1, 0});
    setValues<float>(*object, "part_a", {1, 0, 1});
    setValues<float>(*object, "part_randomness", {0.1f, 0.2f, 0.3f});
    setValues<float>(*object, "lockToSurface", {1, 1, 1});
    setValues<float>(*object, "wrongLength", {1, 2});

    // create is given the object and 1, the value repeatEnds() reports below.
    const auto system = hxKobuStrandSystem::create(object, 1);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->name(), "groom");
    EXPECT_EQ(system->sourceIdentifier(), object->identifier());
    EXPECT_EQ(system->systemType(), hxKobuStrandSystem::Groom);
    EXPECT_TRUE(system->stickToSurface());
    EXPECT_TRUE(system->hasExplicitGuideReference());
    EXPECT_EQ(system->maxNumberOfGuideInfluences(), 4);
    EXPECT_EQ(system->radiusOfInfluence(), 0.5f);
    // 0.25 is 0.5 squared, the stored square of radiusOfInfluence.
    EXPECT_EQ(system->radiusOfInfluenceSquared(), 0.25f);
    EXPECT_EQ(system->partRandomness(), 0.25f);
    EXPECT_EQ(system->repeatEnds(), 1);

    ASSERT_EQ(system->strandCount(), 3u);
    EXPECT_EQ(system->strand(0).points(), line(3, V3f(0, 0, 1)));
    EXPECT_TRUE(system->strand(1).points().empty()) << "too short for its repeated ends";
    EXPECT_EQ(system->strand(2).points(), line(2, V3f(2, 0, 1)));
    EXPECT_EQ(system->strand(0).referenceRoot(), V3f(0, 0, 1));
    // The normal is kept even though this strand has no points left.
    EXPECT_EQ(system->strand(1).normal(), V3f(0, 1, 0));
    EXPECT_TRUE(system->strand(1).selected());
    EXPECT_EQ(system->strand(0).length(), 2.0f);

    for (const char* name : {"density", "part_a", "part_b", "part_randomness"}) {
        EXPECT_TRUE(system->hasAttribute(name)) << name;
    }
    for (const char* name : {"lockToSurface", "wrongLength", "partRandomness", "P"}) {
        EXPECT_FALSE(system->hasAttribute(name)) << name;
    }
    // part_randomness shares the part_ prefix but is not one of the two part attributes.
    ASSERT_EQ(system->partAttributes().size(), 2u);
    EXPECT_EQ(system->partAttributes()[0]->values(), (std::vector<float>{1, 0, 1}))
        << "parts in name order";
    EXPECT_EQ(system->attribute("density")->values(), (std::vector<float>{1, 2, 3}));
}

// A groom takes its reference root and normal from the sample at time -1, where P starts at x = 9.
// Its reference length is 2, the length of three points one apart, and Pref, Nref and staticLength
// are ignored. Once makeGuideSet turns the object into a guide set, those three attributes are
// used instead.
TEST(hxKobuStrandSystem, ReferenceRootsComeFromTheRestPoseOrTheEarliestSample) {
    const auto make = [](bool guideSet) {
        const auto object = kobu_test::strandsObject("s", {line(3, V3f(5, 0, 0))}, {V3f(0, 0, 1)});
        auto& positions = *object->findAttribute<V3f>("P");
        auto& normals = *object->findAttribute<V3f>("N");
        // These samples are written at time -1, giving the object values earlier than the ones it
        // was made with.
        positions.writableValuesAt(-1.0f) = line(3, V3f(9, 0, 0));
        normals.writableValuesAt(-1.0f) = {V3f(1, 0, 0)};
        setValues<V3f>(*object, "Pref", {V3f(7, 7, 7)});
        setValues<V3f>(*object, "Nref", {V3f(0, 1, 0)});
        setValues<float>(*object, "staticLength", {4.0f});
        if (guideSet) {
            kobu_test::makeGuideSet(*object, 1, 1, 2, 1);
        }
        // The object is released when the lambda returns, and the checks below read the system
        // alone.
        return hxKobuStrandSystem(*object, 0);
    };
    const hxKobuStrandSystem groom = make(false);
    EXPECT_EQ(groom.strand(0).points()[0], V3f(5, 0, 0)) << "points at the current time";
    EXPECT_EQ(groom.strand(0).referenceRoot(), V3f(9, 0, 0));
    EXPECT_EQ(groom.strand(0).referenceNormal(), V3f(1, 0, 0));
    // 2 is the length of the three points, not staticLength's 4.
    EXPECT_EQ(groom.strand(0).referenceLength(), 2.0f);
    const hxKobuStrandSystem guides = make(true);
    EXPECT_EQ(guides.strand(0).referenceRoot(), V3f(7, 7, 7));
    EXPECT_EQ(guides.strand(0).referenceNormal(), V3f(0, 1, 0));
    EXPECT_EQ(guides.strand(0).referenceLength(), 4.0f);
}

// Each case damages a two-strand upright object. It then checks the strand count and the stderr
// text. It also checks that a nearest-guide query returns 0 when no strands exist and 1 otherwise.
// An object lacking all three attributes counts as empty rather than malformed, so nothing may be
// printed for it.
TEST(hxKobuStrandSystem, MalformedObjectsGiveNoStrandsAndSaySo) {
    struct Case {
        const char* label;
        void (*damage)(GeoObject&);
        std::size_t strands;
        // This is a substring expected on stderr. An empty string means stderr must stay empty.
        const char* logged;
    };
    const Case cases[] = {
        {"no numVertices", [](GeoObject& o) { o.removeAttribute("numVertices"); }, 0,
         "Strands \"bad\" have no Int attribute \"numVertices\"; no strand is built."},
        {"no P", [](GeoObject& o) { o.removeAttribute("P"); }, 0,
         "Strands \"bad\" have no Vector attribute \"P\"; no strand is built."},
        {"no N", [](GeoObject& o) { o.removeAttribute("N"); }, 0,
         "Strands \"bad\" have no Vector attribute \"N\"; no strand is built."},
        {"none of the three, an empty object",
         [](GeoObject& o) {
             for (const char* name : {"numVertices", "P", "N"}) {
                 o.removeAttribute(name);
             }
         },
         0, ""},
        {"curves past the points",
         [](GeoObject& o) {
             // Sizes asking for more points than P holds leave no strand at all.
             setValues<std::int32_t>(o, "numVertices", {3, 4});
         },
         0, "no strand is built"},
        {"negative count",
         [](GeoObject& o) {
             // One negative size rejects the object even though the other size is positive.
             setValues<std::int32_t>(o, "numVertices", {-1, 3});
         },
         0, "no strand is built"},
        {"too few normals", [](GeoObject& o) { setValues<V3f>(o, "N", {V3f(0, 0, 1)}); }, 0,
         "no strand is built"},
        {"short motion_rotation",
         [](GeoObject& o) {
             // A short motion_rotation is only reported, and both strands are still built.
             setValues<float>(o, "motion_rotation", {1, 0, 0});
         },
         2, "\"motion_rotation\" holds 3 values where 18 are needed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto object = kobu_test::uprightStrands("bad", {V3f(0.0f), V3f(1, 0, 0)});
        c.damage(*object);
        // stderr is captured only around construction. prepare() and the query below run outside
        // the capture.
        testing::internal::CaptureStderr();
        hxKobuStrandSystem system(*object, 0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(system.strandCount(), c.strands);
        // *c.logged is false only for the empty string.
        if (*c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            EXPECT_TRUE(log.empty()) << log;
        }
        // prepare() and the query also run on the empty systems, so both must cope with zero
        // strands.
        system.prepare();
        Slots slots;
        EXPECT_EQ(system.nearestGuideWeights(V3f(0.0f), V3f(0, 0, 1), 2, slots.indices,
                                             slots.weights, slots.distances),
                  c.strands == 0 ? 0.0f : 1.0f);
    }
}

// For both a groom and a guide set, the system is written out with toStrandsObject and rebuilt
// from the result. The test compares the object settings, each strand's points, normals, reference
// pose and selection, and the width attribute. The written object keeps the source's name and
// identifier. weight exists on the copy only for the guide set, where makeGuideSet supplied it.
TEST(hxKobuStrandSystem, WritesItselfBackIntoAStrandsObject) {
    for (const bool guideSet : {false, true}) {
        SCOPED_TRACE(guideSet ? "guide set" : "groom");
        const auto object = kobu_test::strandsObject(
            "round", {line(4, V3f(0.0f)), line(2, V3f(3, 0, 0))}, {V3f(0, 0, 1), V3f(0, 1, 0)});
        setValues<float>(*object, "width", {0.5f, 0.25f});
        setValues<float>(*object, "radiusOfInfluence", {2.0f});
        setValues<std::int32_t>(*object, "maxNumberOfGuideInfluences", {3});
        setValues<std::int32_t>(*object, "stickToSurface", {1});
        setValues<std::int32_t>(*object, "ui_selected", {1, 0});
        setValues<float>(*object, "partRandomness", {0.5f});
        if (guideSet) {
            // Pref, Nref and staticLength are set after makeGuideSet, so these are the values in
            // place when the system is built.
            kobu_test::makeGuideSet(*object, 2, 1, 2, 1);
            setValues<V3f>(*object, "Pref", {V3f(0, 0, -1), V3f(3, 0, -1)});
            setValues<V3f>(*object, "Nref", {V3f(1, 0, 0), V3f(0, 1, 0)});
            setValues<float>(*object, "staticLength", {9.0f, 8.0f});
        }
        const hxKobuStrandSystem original(*object, 0);
        const GeoObject::Ptr written = original.toStrandsObject();
        ASSERT_TRUE(written);
        EXPECT_EQ(written->name(), "round");
        EXPECT_EQ(written->type(), HX::Strands);
        EXPECT_EQ(written->identifier(), object->identifier());

        const hxKobuStrandSystem copy(*written, 0);
        EXPECT_EQ(copy.systemType(), original.systemType());
        EXPECT_EQ(copy.radiusOfInfluence(), 2.0f);
        EXPECT_EQ(copy.maxNumberOfGuideInfluences(), 3);
        EXPECT_TRUE(copy.stickToSurface());
        EXPECT_EQ(copy.partRandomness(), 0.5f);
        ASSERT_EQ(copy.strandCount(), 2u);
        for (std::size_t j = 0; j < 2; ++j) {
            const hxKobuStrand& a = original.strand(j);
            const hxKobuStrand& b = copy.strand(j);
            EXPECT_EQ(b.points(), a.points());
            EXPECT_EQ(b.normal(), a.normal());
            EXPECT_EQ(b.referenceRoot(), a.referenceRoot());
            EXPECT_EQ(b.referenceNormal(), a.referenceNormal());
            EXPECT_EQ(b.referenceLength(), a.referenceLength());
            EXPECT_EQ(b.selected(), a.selected());
        }
        EXPECT_EQ(copy.attribute("width")->values(), (std::vector<float>{0.5f, 0.25f}));
        EXPECT_EQ(copy.hasAttribute("weight"), guideSet);
    }
}

/// The unit quad as a surface whose current pose is its rest pose moved by `offset`.
GeoTriMeshFn::Ptr movedQuad(const std::string& name, const V3f& offset) {
    const auto mesh = kobu_test::quadMesh(name);
    // The rest pose is added before P is shifted.
    kobu_test::addRestPose(*mesh);
    for (V3f& p : mesh->findAttribute<V3f>("P")->writableValues()) {
        p += offset;
    }
    auto fn = GeoTriMeshFn::create(mesh, "Pref", "Nref");
    // The transforms are built here, before any system binds to this surface.
    fn->buildTransforms();
    return fn;
}

// Two strand roots sit over the unit quad at z = 0.5 and z = -1. Binding records the offset from
// each root to the rest surface, (0,0,-0.5) and (0,0,1). The pose offset adds the quad's move of 2
// in z, giving (0,0,1.5) for the first strand. A bound strand's s and t are its root's x and y.
// The strand facing away stays unbound with zero offsets, yet prepare() still builds the root
// trees over all three strands.
TEST(hxKobuStrandSystem, BindingCarriesStrandsWithTheSurface) {
    const auto object = kobu_test::uprightStrands(
        "groom", {V3f(0.25f, 0.5f, 0.5f), V3f(0.75f, 0.25f, -1.0f), V3f(0.5f, 0.5f, 3.0f)});
    // The last strand's normal faces away from the surface: no triangle accepts it.
    auto& normals = object->findAttribute<V3f>("N")->writableValues();
    normals[2] = V3f(0, 0, -1);
    // The normals are copied to the time -1 sample too, since a groom's reference normal comes
    // from its earliest sample.
    object->findAttribute<V3f>("N")->writableValuesAt(-1.0f) = normals;
    hxKobuStrandSystem system(*object, 0);
    system.setSurface(movedQuad("quad", V3f(0, 0, 2)), false);
    ASSERT_TRUE(system.surface());

    const hxKobuStrand& above = system.strand(0);
    EXPECT_EQ(above.surfaceOffset(), V3f(0, 0, -0.5f));
    EXPECT_EQ(above.poseOffset(), V3f(0, 0, 1.5f)) << "to the surface, then with its motion";
    EXPECT_EQ(above.poseRotation(), M33f());
    EXPECT_EQ(above.normal(), V3f(0, 0, 1));
    expectNear(above.surfaceNormal(), V3f(0, 0, 1));
    expectNear(above.surfaceTangent(), V3f(1, 1, 0).normalized());
    EXPECT_EQ(system.strand(1).surfaceOffset(), V3f(0, 0, 1));
    EXPECT_FLOAT_EQ(system.attribute("s")->values()[1], 0.75f);
    EXPECT_FLOAT_EQ(system.attribute("t")->values()[1], 0.25f);

    const hxKobuStrand& unbound = system.strand(2);
    EXPECT_EQ(unbound.surfaceOffset(), V3f(0.0f));
    EXPECT_EQ(unbound.poseOffset(), V3f(0.0f));

    system.prepare();
    // The root position is the root plus the surface offset, (0.25,0.5,0.5) + (0,0,-0.5). The
    // posed one adds the pose offset instead and reaches z = 2.
    EXPECT_EQ(system.rootPositions()[0], V3f(0.25f, 0.5f, 0.0f));
    EXPECT_EQ(system.posedRootPositions()[0], V3f(0.25f, 0.5f, 2.0f));
    ASSERT_TRUE(system.rootTree() && system.posedRootTree());
    EXPECT_EQ(system.rootTree()->size(), 3u);

    // The same mesh name keeps the trees; another name, or force, replaces them.
    const auto tree = system.rootTree();
    system.setSurface(movedQuad("quad", V3f(0.0f)), false);
    EXPECT_EQ(system.rootTree(), tree);
    system.setSurface(movedQuad("quad", V3f(0.0f)), true);
    EXPECT_FALSE(system.rootTree());
    // prepare() rebuilds the trees so the next step can show a new mesh name dropping them.
    system.prepare();
    system.setSurface(movedQuad("other", V3f(0.0f)), false);
    EXPECT_FALSE(system.rootTree());
    EXPECT_EQ(system.surface()->mesh()->name(), "other");
}

// The sphere's current pose is turned by 0.8 radians about x while its rest pose is kept, and a
// two-point guide is bound with its root along a radial direction. The guide's root is not moved
// onto the surface. Its normal becomes the surface normal there, close to radial. Its pose
// rotation matches the turn to within 1e-4 per entry.
TEST(hxKobuStrandSystem, GuidesTakeTheSurfaceNormalAndFollowItsRotation) {
    const auto mesh = kobu_test::uvSphereMesh(10, 16);
    kobu_test::addRestPose(*mesh);
    Imath::Quatf turn;
    turn.setAxisAngle(V3f(1, 0, 0), 0.8f);
    const M33f rotation = turn.toMatrix33();
    for (V3f& p : mesh->findAttribute<V3f>("P")->writableValues()) {
        // Imath multiplies a row vector by the matrix on its right, the same form used for the
        // posed positions checked below.
        p = p * rotation;
    }
    for (V3f& n : mesh->findAttribute<V3f>("N")->writableValues()) {
        n = n * rotation;
    }
    const auto surface = GeoTriMeshFn::create(mesh, "Pref", "Nref");
    surface->buildTransforms();

    const V3f root = V3f(0.3f, 0.4f, 0.8f).normalized() * 1.2f;
    const auto object =
        kobu_test::strandsObject("guides", {{root, root * 1.5f}}, {root.normalized()});
    kobu_test::makeGuideSet(*object, 1, 1, 2, 1);
    setValues<V3f>(*object, "Pref", {root});
    hxKobuStrandSystem system(*object, 0);
    system.setSurface(surface, false);
    const hxKobuStrand& guide = system.strand(0);
    EXPECT_EQ(guide.surfaceOffset(), V3f(0.0f)) << "guides keep their roots";
    // ^ is the Imath dot product. Near 1 means the two unit vectors almost coincide.
    EXPECT_NEAR(guide.normal() ^ root.normalized(), 1.0f, 0.01f) << "the surface's normal";
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(guide.poseRotation()[r][c], rotation[r][c], 1e-4f);
        }
    }
    // Posed, the guide's root moves with its closest surface point, and its shape turns with
    // the surface.
    V3f closest, normal, weights;
    int triangle = -1;
    ASSERT_TRUE(surface->closestPoint(root, closest, normal, weights, triangle, root));
    expectNear(guide.posedPositionAt(0.0f), closest * rotation);
    // The strand runs from root to 1.5 * root, so its tip lies 0.5 * root beyond the root. Both
    // ends are expected at the closest point plus their offset, turned by the rotation.
    expectNear(guide.posedPositionAt(guide.length()), (closest + 0.5f * root) * rotation);
}

// A mesh with no points and a null surface, even when forced, both leave surface() empty.
TEST(hxKobuStrandSystem, SurfaceWithoutPointsLeavesTheSystemUnbound) {
    kobu_test::MeshData none;
    const auto fn = GeoTriMeshFn::create(kobu_test::makeMesh("empty", none));
    ASSERT_TRUE(fn);
    hxKobuStrandSystem system(*kobu_test::uprightStrands("g", {V3f(0.0f)}), 0);
    system.setSurface(fn, false);
    EXPECT_FALSE(system.surface());
    system.setSurface(nullptr, true);
    EXPECT_FALSE(system.surface());
}

// The query at x = 0.5 has squared distances 0.25, 0.25 and 6.25 to the three roots. Strand 1's
// normal (0, 0.6, 0.8) has a facing of 0.8 against up. In these checks the slots come out ordered
// by distance. The weights are normalised, so the call returns 1.
TEST(hxKobuStrandSystem, NearestGuideWeightsFavourCloseFacingStrands) {
    const auto object =
        kobu_test::uprightStrands("groom", {V3f(0, 0, 0), V3f(1, 0, 0), V3f(3, 0, 0)});
    auto& normals = object->findAttribute<V3f>("N")->writableValues();
    normals[1] = V3f(0, 0.6f, 0.8f);
    hxKobuStrandSystem system(*object, 0);
    system.prepare();
    const V3f query(0.5f, 0.0f, 0.0f);
    const V3f up(0, 0, 1);

    Slots slots;
    EXPECT_EQ(
        system.nearestGuideWeights(query, up, 3, slots.indices, slots.weights, slots.distances),
        1.0f);
    EXPECT_EQ(slots.distances[0], 0.25f);
    EXPECT_EQ(slots.distances[2], 6.25f);
    // Weight ∝ facing / squared distance.
    const float raw[3] = {1.0f / 0.25f, 0.8f / 0.25f, 1.0f / 6.25f};
    const float total = raw[0] + raw[1] + raw[2];
    for (int j = 0; j < 3; ++j) {
        // raw is indexed by strand, so slots.indices maps each slot back to its strand.
        EXPECT_NEAR(slots.weights[j], raw[slots.indices[j]] / total, 1e-5f) << j;
    }

    // With radius 1, strand 2's squared distance of 6.25 exceeds 1², so it keeps its slot but gets
    // zero weight.
    system.setRadiusOfInfluence(1.0f);
    system.nearestGuideWeights(query, up, 3, slots.indices, slots.weights, slots.distances);
    EXPECT_EQ(slots.indices[2], 2);
    EXPECT_EQ(slots.weights[2], 0.0f) << "beyond the radius of influence";

    // Facing down makes every strand's facing negative, so all weights are zero and the returned
    // sum is 0.
    EXPECT_EQ(
        system.nearestGuideWeights(query, -up, 3, slots.indices, slots.weights, slots.distances),
        0.0f);
    for (const float weight : slots.weights) {
        EXPECT_EQ(weight, 0.0f);
    }
    // Asking for zero slots returns 0.
    EXPECT_EQ(
        system.nearestGuideWeights(query, up, 0, slots.indices, slots.weights, slots.distances),
        0.0f);
}

// Between the radii the weight falls off linearly in squared distance: w · (1 − (d² − ri²) / (ro²
// − ri²)). At d = 1.5 with ri = 0.5 and ro = 2 this is 1 − 2/3.75 ≈ 0.467. Inside ri the guide's
// own weight applies, and at or past ro it is zero. The second half checks normalisation: totals
// up to 1 are left as they are, while 3 × 0.5 = 1.5 is scaled to 1.
TEST(hxKobuStrandSystem, GuideInfluencesFallOffBetweenTheRadii) {
    // Guides at x = 0, 10, 20, ... far enough apart that only the nearest one reaches.
    struct Case {
        float distance;
        float weight;
        float expected;
    };
    // Inner radius 0.5, outer radius 2.
    const Case cases[] = {{0.25f, 0.8f, 0.8f},  // inside the inner radius: full weight
                          {0.5f, 0.8f, 0.8f},   // on the inner radius
                          {1.5f, 1.0f, 1.0f - (2.25f - 0.25f) / (4.0f - 0.25f)},
                          {1.0f, 0.5f, 0.5f * (1.0f - (1.0f - 0.25f) / (4.0f - 0.25f))},
                          {2.0f, 1.0f, 0.0f},  // on the outer radius
                          {3.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        const auto object = kobu_test::uprightStrands("guides", {V3f(0.0f), V3f(10, 0, 0)});
        kobu_test::makeGuideSet(*object, 2, 0.5f, 2.0f, c.weight);
        hxKobuStrandSystem system(*object, 0);
        system.prepare();
        Slots slots;
        const float total = system.guideInfluences(V3f(c.distance, 0, 0), V3f(0, 0, 1), 2,
                                                   slots.indices, slots.weights, slots.distances);
        EXPECT_EQ(slots.indices[0], 0);
        EXPECT_NEAR(slots.weights[0], c.expected, 1e-6f);
        EXPECT_NEAR(total, c.expected, 1e-6f);
        // The second guide is 10 away, beyond the outer radius, so its slot weighs 0.
        EXPECT_EQ(slots.weights[1], 0.0f);
    }

    // Two guides of weight 0.3 in reach sum to 0.6 and stay so; three of 0.5 are normalised.
    const auto object =
        kobu_test::uprightStrands("guides", {V3f(0.0f), V3f(0.1f, 0, 0), V3f(0, 0.1f, 0)});
    kobu_test::makeGuideSet(*object, 3, 1.0f, 2.0f, 0.3f);
    hxKobuStrandSystem partial(*object, 0);
    partial.prepare();
    Slots slots;
    // All three guides lie within 0.1 of the query, but only two slots are asked for, so 0.3 + 0.3
    // = 0.6 stays unscaled.
    EXPECT_NEAR(partial.guideInfluences(V3f(0.0f), V3f(0, 0, 1), 2, slots.indices, slots.weights,
                                        slots.distances),
                0.6f, 1e-6f);
    EXPECT_NEAR(slots.weights[0] + slots.weights[1], 0.6f, 1e-6f);
    kobu_test::makeGuideSet(*object, 3, 1.0f, 2.0f, 0.5f);
    hxKobuStrandSystem full(*object, 0);
    full.prepare();
    EXPECT_EQ(full.guideInfluences(V3f(0.0f), V3f(0, 0, 1), 3, slots.indices, slots.weights,
                                   slots.distances),
              1.0f);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(slots.weights[j], 1.0f / 3.0f, 1e-6f);
    }
    EXPECT_EQ(full.guideInfluences(V3f(0.0f), V3f(0, 0, -1), 3, slots.indices, slots.weights,
                                   slots.distances),
              0.0f)
        << "guides facing away count nothing";
}

// Removing outerRadius and weight leaves the guide set unable to weigh. Each of three calls
// returns 0 and overwrites the preset 5 in the first slot with 0, and the message naming both
// attributes is printed once.
TEST(hxKobuStrandSystem, GuideSetWithoutRadiiIsReportedOnceAndWeighsNothing) {
    const auto object = kobu_test::uprightStrands("bare", {V3f(0.0f), V3f(1, 0, 0)});
    kobu_test::makeGuideSet(*object, 2, 1.0f, 2.0f, 1.0f);
    object->removeAttribute("outerRadius");
    object->removeAttribute("weight");
    hxKobuStrandSystem system(*object, 0);
    system.prepare();
    testing::internal::CaptureStderr();
    Slots slots;
    for (int call = 0; call < 3; ++call) {
        slots.weights[0] = 5.0f;
        EXPECT_EQ(system.guideInfluences(V3f(0.0f), V3f(0, 0, 1), 2, slots.indices, slots.weights,
                                         slots.distances),
                  0.0f);
        EXPECT_EQ(slots.weights[0], 0.0f);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Guide set \"bare\" lacks the per-guide attribute(s) \"outerRadius\", "
                       "\"weight\""),
              std::string::npos)
        << log;
    // Equal first and last positions of ERROR mean it occurs at most once in the log.
    EXPECT_EQ(log.find("ERROR"), log.rfind("ERROR")) << "reported once: " << log;
}

// Strand 0 belongs to part_a and strand 1 to part_b. choosePart keeps the strand of the part with
// more weight at weight 1, zeroes the other, and returns 1. So 0.7 against 0.3 keeps strand 0, and
// 0.2 against 0.8 keeps strand 1.
TEST(hxKobuStrandSystem, ChoosePartKeepsTheDensestPart) {
    const auto object = kobu_test::uprightStrands("groom", {V3f(0.0f), V3f(1, 0, 0)});
    setValues<float>(*object, "part_a", {1, 0});
    setValues<float>(*object, "part_b", {0, 1});
    hxKobuStrandSystem system(*object, 0);
    const std::int32_t indices[2] = {0, 1};
    const struct {
        float weights[2];
        std::int32_t keptStrand;
    } cases[] = {{{0.7f, 0.3f}, 0}, {{0.2f, 0.8f}, 1}};
    for (const auto& c : cases) {
        float weights[2] = {c.weights[0], c.weights[1]};
        Imath::Rand32 random(3);
        EXPECT_EQ(system.choosePart(random, 2, indices, weights), 1.0f);
        EXPECT_EQ(weights[c.keptStrand], 1.0f);
        EXPECT_EQ(weights[1 - c.keptStrand], 0.0f);
        // This replays seed 3. After two nextf() calls both generators must give the same next
        // integer, so choosePart advanced the generator exactly as far as two float draws.
        Imath::Rand32 expected(3);
        expected.nextf();
        expected.nextf();
        EXPECT_EQ(random.nexti(), expected.nexti()) << "one draw per part";
    }

    // Full randomness can make the sparser part win: the density is scaled by 1 − draw.
    setValues<float>(*object, "part_randomness", {1, 1});
    hxKobuStrandSystem random(*object, 0);
    int sparseWins = 0;
    // Over 50 seeds, the sparser part with 0.4 must win at least once and lose at least once.
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        float weights[2] = {0.6f, 0.4f};
        Imath::Rand32 generator(seed);
        random.choosePart(generator, 2, indices, weights);
        sparseWins += weights[1] == 1.0f ? 1 : 0;
    }
    EXPECT_GT(sparseWins, 0);
    EXPECT_LT(sparseWins, 50);

    float none[2] = {0.0f, 0.0f};
    Imath::Rand32 generator(1);
    // All-zero weights keep nothing and return 0.
    EXPECT_EQ(system.choosePart(generator, 2, indices, none), 0.0f);
}

// In these cases the count without a guide set is the smaller of the strand count and 9, even with
// a maximum of 3. With a guide set the maximum caps it as well, and a negative maximum gives 0.
TEST(hxKobuStrandSystem, InfluenceCountIsCappedByStrandsAndGuideLimit) {
    struct Case {
        bool guideSet;
        int maximum;
        std::size_t strands;
        int expected;
    };
    const Case cases[] = {{false, 3, 12, 9}, {false, 3, 4, 4}, {true, 3, 12, 3},
                          {true, 12, 12, 9}, {true, 12, 5, 5}, {true, -2, 5, 0}};
    for (const Case& c : cases) {
        std::vector<V3f> roots;
        for (std::size_t j = 0; j < c.strands; ++j) {
            roots.emplace_back(static_cast<float>(j), 0.0f, 0.0f);
        }
        const auto object = kobu_test::uprightStrands("s", roots);
        if (c.guideSet) {
            kobu_test::makeGuideSet(*object, c.strands, 1, 2, 1);
        }
        setValues<std::int32_t>(*object, "maxNumberOfGuideInfluences", {c.maximum});
        EXPECT_EQ(hxKobuStrandSystem(*object, 0).influenceCount(), c.expected)
            << c.guideSet << " " << c.maximum << " " << c.strands;
    }
}

}  // namespace
