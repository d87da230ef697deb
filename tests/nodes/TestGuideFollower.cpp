#include "nodes/guide/GuideFollower.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <ImathMatrix.h>
#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "FollowerTestCurves.h"
#include "geo/ElementRandom.h"
#include "nodes/guide/GuideProfiles.h"
#include "nodes/guide/GuideSpread.h"
#include "strands/hxKobuStrand.h"

namespace {

using Imath::V3f;
using kobu::StrandWeight;
using kobu::guide::GuideFollower;
using kobu::guide::GuideProfiles;
using kobu::guide::GuideSpread;

/// How the one guide of a test pulls its fibres.
struct Profile {
    float base = 0.0f;
    float tip = 0.0f;
    float bias = 0.0f;
    float twist = 0.0f;
    float randomShare = 0.0f;
};

/// A guide set of one straight guide from the origin along +y, 2 long (3 points).
std::shared_ptr<hxKobuStrandSystem> guideAlongY(const Profile& profile) {
    const auto object = kobu_test::StrandsBuilder("guides")
                            .curve(kobu_test::straight(V3f(0.0f), V3f(0.0f, 1.0f, 0.0f), 3))
                            .systemType(1)
                            .values("baseAttraction", {profile.base})
                            .values("tipAttraction", {profile.tip})
                            .values("attractionBias", {profile.bias})
                            .values("twist", {profile.twist})
                            .values("randomAttraction", {profile.randomShare})
                            .build();
    return std::make_shared<hxKobuStrandSystem>(*object, 0);
}

/// A spread that turns nothing; its draw is the first of the stream of key 7, seed 0.
GuideSpread noSpread() {
    Imath::Rand32 random = HX::elementRandom(7, 0);
    return GuideSpread::draw(random, 0.0f, Imath::M33f());
}

/// Runs the follower on `points` with one guide at influence weight `influence` (also the
/// total weight) and the vertex weight `weight` everywhere.
float follow(const hxKobuStrandSystem& guides, std::vector<V3f>& points, float influence,
             float weight, int repeatEnds = 0,
             const kobu::FibrePoseFrame& pose = kobu::FibrePoseFrame()) {
    const GuideProfiles profiles(guides);
    const GuideFollower follower(guides, profiles, repeatEnds);
    const StrandWeight first{0, influence};
    const std::vector<float> weights(points.size(), weight);
    GuideFollower::Fibre fibre;
    fibre.points = points.data();
    fibre.count = points.size();
    fibre.pose = pose;
    fibre.influences = &first;
    fibre.influenceCount = 1;
    fibre.totalWeight = influence;
    fibre.weights = weights.data();
    fibre.spread = noSpread();
    GuideFollower::Scratch scratch;
    return follower.follow(fibre, scratch);
}

TEST(GuideProfiles, IsCompleteOnlyWithAllFiveAttributes) {
    EXPECT_TRUE(GuideProfiles(*guideAlongY(Profile())).isComplete());
    kobu_test::StrandsBuilder builder("guides");
    builder.curve({V3f(0.0f), V3f(0.0f, 1.0f, 0.0f)});
    for (const std::string& name : GuideProfiles::attributeNames()) {
        if (name != "twist") {
            builder.values(name, {0.5f});
        }
    }
    const auto object = builder.build();
    EXPECT_FALSE(GuideProfiles(hxKobuStrandSystem(*object, 0)).isComplete());
}

TEST(GuideSpread, NoSpreadTakesOneDrawAndTurnsNothing) {
    Imath::Rand32 random = HX::elementRandom(7, 0);
    const GuideSpread spread = GuideSpread::draw(random, 0.0f, Imath::M33f());
    Imath::Rand32 reference = HX::elementRandom(7, 0);
    EXPECT_EQ(spread.draw(), reference.nextf());
    EXPECT_FALSE(spread.turns());
    EXPECT_EQ(random.nextf(), reference.nextf()) << "no direction was drawn";
}

TEST(GuideSpread, TurnsByAUnitRotationThatDependsOnTheStreamOnly) {
    Imath::Rand32 first = HX::elementRandom(3, 11);
    Imath::Rand32 second = HX::elementRandom(3, 11);
    const GuideSpread a = GuideSpread::draw(first, 1.0f, Imath::M33f());
    const GuideSpread b = GuideSpread::draw(second, 1.0f, Imath::M33f());
    ASSERT_TRUE(a.turns());
    EXPECT_EQ(a.rotation(), b.rotation());
    EXPECT_NEAR(a.rotation().length(), 1.0f, 1e-6f);
}

TEST(GuideFollower, FullWeightBendsEverySegmentOntoTheGuideKeepingItsLength) {
    auto guides = guideAlongY(Profile());
    std::vector<V3f> points = kobu_test::straight(V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), 3);
    const float length = follow(*guides, points, 1.0f, 1.0f);
    kobu_test::expectNear(points[1], V3f(0.0f, 1.0f, 0.0f));
    kobu_test::expectNear(points[2], V3f(0.0f, 2.0f, 0.0f));
    EXPECT_NEAR(length, 2.0f, 1e-5f);
}

TEST(GuideFollower, TwistOfOneAtFullArcLengthTurnsAVertexByPi) {
    // Weight 0 leaves bend and attraction out: only the twist moves vertices. Halfway along
    // the guide the vertex turns by π/2, at its end by π.
    Profile profile;
    profile.twist = 1.0f;
    auto guides = guideAlongY(profile);
    std::vector<V3f> points = kobu_test::straight(V3f(0.1f, 0.0f, 0.0f), V3f(0, 1, 0), 3);
    const float length = follow(*guides, points, 1.0f, 0.0f);
    EXPECT_EQ(points[0], V3f(0.1f, 0.0f, 0.0f));
    kobu_test::expectNear(points[1], V3f(0.0f, 1.0f, -0.1f));
    kobu_test::expectNear(points[2], V3f(-0.1f, 2.0f, 0.0f));
    EXPECT_NEAR(length, 2.0f * std::sqrt(1.02f), 1e-5f);
}

/// What the follower makes of `points` at influence weight 1 and vertex weight 0, worked out
/// one vertex at a time with Imath: every segment keeps its direction and length (the bend of
/// weight 0 only normalises it), then each vertex turns about the guide by π·twist·min(s/L, 1)
/// at its arc length s; the attraction of weight 0 moves nothing.
std::vector<V3f> twistedOneByOne(const hxKobuStrand& guide, float twist,
                                 const std::vector<V3f>& points) {
    const std::size_t n = points.size();
    const kobu::FibrePoseFrame pose;
    std::vector<V3f> posed(n);
    pose.enter(points.data(), n, posed.data());
    std::vector<float> lengths(n, 0.0f);
    std::vector<float> arcLengths(n, 0.0f);
    std::vector<V3f> segments(n, V3f(0.0f));
    for (std::size_t j = 1; j < n; ++j) {
        segments[j] = posed[j] - posed[j - 1];
        lengths[j] = segments[j].length();
        arcLengths[j] = arcLengths[j - 1] + lengths[j];
    }
    for (std::size_t j = 1; j < n; ++j) {
        posed[j] = posed[j - 1] + lengths[j] * segments[j].normalized();
    }
    for (std::size_t j = 1; j < n; ++j) {
        const float s = arcLengths[j];
        const float amount = twist * std::min(s / guide.length(), 1.0f) * 1.0f;
        hxKobuStrand::Cursor fresh;
        const auto [centre, tangent] = guide.positionAndTangentAt(s, fresh);
        const V3f offset = posed[j] - centre;
        const float radius = offset.length();
        const V3f radial = radius > 0.0f ? offset / radius : offset;
        const V3f binormal = (tangent % radial).normalized();
        const float angle = 3.14159265358979323846f * amount;
        posed[j] =
            centre + radius * (std::cos(angle) * radial + std::sin(angle) * binormal).normalized();
    }
    std::vector<V3f> result = points;
    pose.leave(posed.data(), n, result.data());
    return result;
}

TEST(GuideFollower, TwistGivesTheBitsOfOneVertexAtATime) {
    // Vertices are turned four at a time where the arithmetic allows it: a fibre wandering
    // around the guide takes that way for two groups of four and the last two alone; a fibre
    // whose first vertices lie on the guide's axis (no binormal there) takes Imath's way.
    Profile profile;
    profile.twist = 0.7f;
    auto guides = guideAlongY(profile);
    std::vector<V3f> around;
    for (int k = 0; k < 11; ++k) {
        const float t = static_cast<float>(k);
        around.emplace_back(0.1f + 0.05f * std::sin(t), 0.19f * t, 0.03f * std::cos(2.0f * t));
    }
    std::vector<V3f> onTheAxis = kobu_test::straight(V3f(0.0f), V3f(0.0f, 0.3f, 0.0f), 4);
    for (int k = 1; k < 8; ++k) {
        onTheAxis.emplace_back(0.02f * static_cast<float>(k), 0.9f + 0.15f * k, 0.01f);
    }
    for (const std::vector<V3f>& fibre : {around, onTheAxis}) {
        const std::vector<V3f> expected = twistedOneByOne(guides->strand(0), 0.7f, fibre);
        std::vector<V3f> points = fibre;
        follow(*guides, points, 1.0f, 0.0f);
        for (std::size_t j = 0; j < points.size(); ++j) {
            EXPECT_EQ(points[j], expected[j]) << "vertex " << j;
        }
        // Off the axis every vertex but the root has turned by a visible angle.
        for (std::size_t j = fibre == around ? 1 : 4; j < points.size(); ++j) {
            EXPECT_GT((points[j] - fibre[j]).length(), 1e-3f) << "vertex " << j;
        }
    }
}

TEST(GuideFollower, NoPositiveTwistTurnsNothing) {
    for (const float twist : {0.0f, -1.0f}) {
        Profile profile;
        profile.twist = twist;
        auto guides = guideAlongY(profile);
        std::vector<V3f> points = kobu_test::straight(V3f(0.1f, 0, 0), V3f(0, 1, 0), 3);
        follow(*guides, points, 1.0f, 0.0f);
        kobu_test::expectNear(points[2], V3f(0.1f, 2.0f, 0.0f));
    }
}

TEST(GuideFollower, AttractionShiftsByItsSquareAndNeverReachesTheTipValue) {
    // A one-segment fibre along +x: its tip sits at u = 0.98 (never 1). With base 0 and tip 1
    // the attraction there is the biased u, and the tip moves by A² towards the guide point
    // (0, 1, 0). Influence weight 0 keeps the bend and the twist out.
    struct Case {
        float bias;
        float randomShare;
        float attraction;  // before the random share
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.98f},
        {1.0f, 0.0f, 1.0f},   // the bias curve through 1 reaches 1 at once
        {-1.0f, 0.0f, 0.0f},  // ... through 0 never leaves 0
        {0.0f, 1.0f, 0.98f},  // the random share takes draw·A away
    };
    for (const Case& c : cases) {
        Profile profile;
        profile.tip = 1.0f;
        profile.bias = c.bias;
        profile.randomShare = c.randomShare;
        auto guides = guideAlongY(profile);
        std::vector<V3f> points = {V3f(0.0f), V3f(1.0f, 0.0f, 0.0f)};
        follow(*guides, points, 0.0f, 1.0f);
        const float a = c.attraction * (1.0f - c.randomShare * noSpread().draw());
        const float shift = a * a;
        kobu_test::expectNear(points[1], V3f(1.0f - shift, shift, 0.0f));
    }
}

TEST(GuideFollower, AttractionTargetStaysWithinOneSegmentOfThePreviousVertex) {
    // The guide point (0, 1, 0) lies √1.01 from the root at (0.1, 0, 0), farther than the
    // segment of 1: the target is pulled in to the unit circle around the root.
    Profile profile;
    profile.base = 1.0f;
    profile.tip = 1.0f;
    auto guides = guideAlongY(profile);
    std::vector<V3f> points = {V3f(0.1f, 0.0f, 0.0f), V3f(1.1f, 0.0f, 0.0f)};
    follow(*guides, points, 0.0f, 1.0f);
    const V3f target = V3f(0.1f, 0.0f, 0.0f) + V3f(-0.1f, 1.0f, 0.0f).normalized();
    // Base and tip attraction 1 take the vertex all the way to the target.
    kobu_test::expectNear(points[1], target);
}

TEST(GuideFollower, NegativeWeightOverbendsAndItsAttractionIsIgnored) {
    // With g = −1 the weighted tangent flips to −y and its share −1 flips it back, while the
    // segment's own share grows to 2; the attraction −1 is skipped.
    Profile profile;
    profile.base = 1.0f;
    profile.tip = 1.0f;
    auto guides = guideAlongY(profile);
    std::vector<V3f> points = {V3f(0.0f), V3f(1.0f, 0.0f, 0.0f)};
    follow(*guides, points, 1.0f, -1.0f);
    // b = (1 + 1)·(1, 0, 0) + (−1)·(0, −1, 0), normalised.
    kobu_test::expectNear(points[1], V3f(2.0f, 1.0f, 0.0f).normalized());
}

TEST(GuideFollower, RepeatedRootSegmentIsOnlyCarriedThroughThePose) {
    auto guides = guideAlongY(Profile());
    std::vector<V3f> points = kobu_test::straight(V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), 3);
    follow(*guides, points, 1.0f, 1.0f, 1);
    kobu_test::expectNear(points[1], V3f(1.0f, 0.0f, 0.0f));
    kobu_test::expectNear(points[2], V3f(1.0f, 1.0f, 0.0f));
}

TEST(GuideFollower, WorksInThePoseAndReturnsToTheStoredFrame) {
    // Posed by a quarter turn about z (row vectors: x → y), a fibre bent onto the +y guide in
    // the pose points along +x once stored again; the root keeps its exact value.
    const Imath::M33f quarterTurn(0, 1, 0, -1, 0, 0, 0, 0, 1);
    const kobu::FibrePoseFrame pose(quarterTurn, V3f(3.0f, -2.0f, 0.5f));
    auto guides = guideAlongY(Profile());
    std::vector<V3f> points = {V3f(0.3f, 0.2f, 0.1f), V3f(0.3f, 0.2f, 1.1f)};
    follow(*guides, points, 1.0f, 1.0f, 0, pose);
    EXPECT_EQ(points[0], V3f(0.3f, 0.2f, 0.1f));
    kobu_test::expectNear(points[1], V3f(1.3f, 0.2f, 0.1f));
}

TEST(GuideFollower, OneVertexFibreHasLengthZero) {
    auto guides = guideAlongY(Profile());
    std::vector<V3f> points = {V3f(0.5f)};
    EXPECT_EQ(follow(*guides, points, 1.0f, 1.0f), 0.0f);
    EXPECT_EQ(points[0], V3f(0.5f));
}

}  // namespace
