#include "nodes/clumping/ClumpFollower.h"

#include <memory>
#include <vector>

#include <ImathMatrix.h>
#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "FollowerTestCurves.h"
#include "nodes/clumping/ClumpSources.h"

namespace {

using Imath::V3f;
using kobu::clumping::ClumpFollower;
using kobu::clumping::ClumpSources;

/// One clump curve from the origin along `direction`, 2 long (3 points).
std::shared_ptr<hxKobuStrandSystem> clumpAlong(const V3f& direction) {
    return kobu_test::strandSystem({kobu_test::straight(V3f(0.0f), direction, 3)});
}

/// A shape with full attraction from root to tip and no random distance.
ClumpFollower::Shape fullAttraction() {
    ClumpFollower::Shape shape;
    shape.minDistance = 0.0f;
    shape.maxDistance = 0.0f;
    return shape;
}

/// Gathers `points` (with their strandu) around clump 0 of `clumps`, weight 1 everywhere.
float gather(const hxKobuStrandSystem& clumps, std::vector<V3f>& points,
             const std::vector<float>& strandu, const ClumpFollower::Shape& shape,
             bool maintainLength, float draw = 0.5f, const kobu::FibrePoseFrame* pose = nullptr) {
    const ClumpFollower follower(clumps, maintainLength);
    const std::vector<float> weights(points.size(), 1.0f);
    ClumpFollower::Fibre fibre;
    fibre.points = points.data();
    fibre.count = points.size();
    fibre.strandu = strandu.data();
    fibre.weights = weights.data();
    fibre.draw = draw;
    fibre.shape = shape;
    fibre.pose = pose;
    ClumpFollower::Scratch scratch;
    return follower.gather(fibre, scratch);
}

TEST(ClumpFollower, FullAttractionTurnsSegmentsOntoTheClump) {
    auto clumps = clumpAlong(V3f(0.0f, 1.0f, 0.0f));
    std::vector<V3f> points = kobu_test::straight(V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), 3);
    const float length = gather(*clumps, points, {0.0f, 0.5f, 1.0f}, fullAttraction(), true);
    kobu_test::expectNear(points[1], V3f(0.0f, 1.0f, 0.0f));
    kobu_test::expectNear(points[2], V3f(0.0f, 2.0f, 0.0f));
    EXPECT_NEAR(length, 2.0f, 1e-5f);
}

TEST(ClumpFollower, DistanceOfOneChangesNothing) {
    // minDistance = maxDistance = 1 gives the distance factor 0, whatever the draw.
    auto clumps = clumpAlong(V3f(0.0f, 1.0f, 0.0f));
    ClumpFollower::Shape shape;
    shape.minDistance = 1.0f;
    shape.maxDistance = 1.0f;
    shape.twist = 0.7f;
    for (const bool maintainLength : {false, true}) {
        const std::vector<V3f> original = {V3f(0.0f), V3f(1.0f, 0.0f, 0.2f), V3f(2.0f, 0.5f, 0)};
        std::vector<V3f> points = original;
        gather(*clumps, points, {0.0f, 0.5f, 1.0f}, shape, maintainLength, 0.3f);
        for (std::size_t k = 0; k < points.size(); ++k) {
            kobu_test::expectNear(points[k], original[k], 1e-6f);
        }
    }
}

TEST(ClumpFollower, FlyAwayReversesTheTipAttractionAtHalfStrength) {
    // One segment at u = 1 with base 0 and tip 1: the strength is the tip attraction, 1, or
    // −0.5 for a fly-away fibre, so b = (1 − V)·(1, 0, 0) + V·(0, 1, 0).
    struct Case {
        float flyAway;
        bool maintainLength;
        V3f tip;
    };
    const Case cases[] = {
        {0.0f, true, V3f(0.0f, 1.0f, 0.0f)},
        {1.0f, false, V3f(1.5f, -0.5f, 0.0f)},
        {1.0f, true, V3f(1.5f, -0.5f, 0.0f).normalized()},
        {0.4f, false, V3f(0.0f, 1.0f, 0.0f)},  // draw 0.5 is above the fly-away share
    };
    auto clumps = clumpAlong(V3f(0.0f, 1.0f, 0.0f));
    for (const Case& c : cases) {
        ClumpFollower::Shape shape = fullAttraction();
        shape.baseAttraction = 0.0f;
        shape.flyAway = c.flyAway;
        std::vector<V3f> points = {V3f(0.0f), V3f(1.0f, 0.0f, 0.0f)};
        gather(*clumps, points, {0.0f, 1.0f}, shape, c.maintainLength);
        kobu_test::expectNear(points[1], c.tip);
    }
}

TEST(ClumpFollower, PositiveBiasLowersTheAttraction) {
    // At u = 0.5 the bias curve gives its midpoint (1 − B) / 2: 0.25 for B = 0.5 and 0.75 for
    // B = −0.5, the opposite of the guide's bias.
    const std::pair<float, float> cases[] = {{0.5f, 0.25f}, {-0.5f, 0.75f}, {0.0f, 0.5f}};
    auto clumps = clumpAlong(V3f(0.0f, 1.0f, 0.0f));
    for (const auto& [bias, strength] : cases) {
        ClumpFollower::Shape shape = fullAttraction();
        shape.baseAttraction = 0.0f;
        shape.bias = bias;
        std::vector<V3f> points = kobu_test::straight(V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), 3);
        gather(*clumps, points, {0.0f, 0.5f, 1.0f}, shape, false);
        kobu_test::expectNear(points[1], V3f(1.0f - strength, strength, 0.0f));
    }
}

TEST(ClumpFollower, TwistTurnsTheTargetAboutTheClumpTangent) {
    auto clumps = clumpAlong(V3f(0.0f, 1.0f, 0.0f));
    ClumpFollower::Shape shape = fullAttraction();
    shape.twist = 1.0f;
    // From a root beside the clump the target direction (−1, 1, 0)/√2 gets 2·0.5·1·(t × d)
    // with t = (0, 1, 0): (0, 0, 1/√2), so d = normalise((−1, 1, 1)).
    std::vector<V3f> points = {V3f(1.0f, 0.0f, 0.0f), V3f(2.0f, 0.0f, 0.0f)};
    gather(*clumps, points, {0.0f, 1.0f}, shape, true);
    kobu_test::expectNear(points[1], points[0] + V3f(-1.0f, 1.0f, 1.0f).normalized());
}

TEST(ClumpFollower, WorldSpaceGathersInThePoseAndRestoresTheRootExactly) {
    // Posed by a quarter turn about z (x → y) and lifted by 1 in z, the fibre's segment runs
    // from (0, 0, 1) along +y; the clump point (1, 0, 0) turns it to (1, 0, −1)/√2, which is
    // (0, −1, −1)/√2 once stored again. In local space the stored segment already runs along
    // the clump.
    const Imath::M33f quarterTurn(0, 1, 0, -1, 0, 0, 0, 0, 1);
    const kobu::FibrePoseFrame pose(quarterTurn, V3f(0.0f, 0.0f, 1.0f));
    auto clumps = clumpAlong(V3f(1.0f, 0.0f, 0.0f));
    for (const bool world : {false, true}) {
        std::vector<V3f> points = {V3f(0.0f), V3f(1.0f, 0.0f, 0.0f)};
        gather(*clumps, points, {0.0f, 1.0f}, fullAttraction(), true, 0.5f,
               world ? &pose : nullptr);
        EXPECT_EQ(points[0], V3f(0.0f));
        kobu_test::expectNear(points[1],
                              world ? V3f(0.0f, -1.0f, -1.0f).normalized() : V3f(1.0f, 0.0f, 0.0f));
    }
}

TEST(ClumpFollower, ConformLengthShortensOnlyLongerFibres) {
    auto clumps = clumpAlong(V3f(0.0f, 1.0f, 0.0f));  // 2 long
    const ClumpFollower follower(*clumps, true);
    ClumpFollower::Scratch scratch;
    std::vector<V3f> longer = {V3f(0.0f), V3f(3.0f, 0.0f, 0.0f), V3f(3.0f, 1.0f, 0.0f)};
    follower.conformLength(longer.data(), longer.size(), 0, scratch);
    kobu_test::expectNear(longer[1], V3f(1.5f, 0.0f, 0.0f));
    kobu_test::expectNear(longer[2], V3f(1.5f, 0.5f, 0.0f));

    std::vector<V3f> shorter = {V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), V3f(1.0f, 0.5f, 0.0f)};
    const std::vector<V3f> original = shorter;
    follower.conformLength(shorter.data(), shorter.size(), 0, scratch);
    EXPECT_EQ(shorter, original);
}

TEST(ClumpSources, FindsTheNearestClumpStrictlyWithinTheRadius) {
    // Two clump fibres rooted at x = 0 and x = 10: found by their roots without "Pref", and
    // by "Pref" when it says x = 0 and x = 4.
    auto fibres = kobu_test::FibresBuilder()
                      .fibre(kobu_test::straight(V3f(0.0f), V3f(0, 1, 0), 3))
                      .fibre(kobu_test::straight(V3f(10.0f, 0.0f, 0.0f), V3f(0, 1, 0), 2))
                      .build();
    const ClumpSources byPref(*fibres, 0);
    kobu_test::setValues<V3f>(*fibres, "Pref", {V3f(0.0f), V3f(4.0f, 0.0f, 0.0f)});
    const ClumpSources byMovedPref(*fibres, 0);
    fibres->removeAttribute("Pref");
    const ClumpSources byRoot(*fibres, 0);
    ASSERT_TRUE(byRoot.isUsable());
    EXPECT_EQ(byRoot.curves().strandCount(), 2u);

    struct Case {
        const ClumpSources* sources;
        float x;
        float radius;
        std::optional<std::size_t> clump;
    };
    const Case cases[] = {
        {&byRoot, 9.0f, 2.0f, 1u},        {&byPref, 9.0f, 2.0f, 1u},
        {&byMovedPref, 3.0f, 2.0f, 1u},   {&byRoot, 3.0f, 2.0f, {}},
        {&byMovedPref, 2.0f, 2.0f, {}},  // exactly 2 away
        {&byMovedPref, 0.5f, 0.0f, {}},   {&byMovedPref, 0.5f, -5.0f, {}},
        {&byMovedPref, 1.9f, 100.0f, 0u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.sources->nearest(V3f(c.x, 0.0f, 0.0f), c.radius), c.clump)
            << "x " << c.x << " radius " << c.radius;
    }
}

TEST(ClumpSources, ObjectsThatCannotServeAsClumpsAreNotUsable) {
    const ClumpSources empty(*kobu_test::FibresBuilder().build(), 0);
    EXPECT_FALSE(empty.isUsable());
    EXPECT_EQ(empty.fibreCount(), 0u);

    auto withoutNormals = kobu_test::FibresBuilder().fibre({V3f(0.0f), V3f(1.0f)}).build();
    withoutNormals->removeAttribute("N");
    const ClumpSources noCurves(*withoutNormals, 0);
    EXPECT_FALSE(noCurves.isUsable());
    EXPECT_EQ(noCurves.fibreCount(), 1u);

    auto badRoot = kobu_test::FibresBuilder().fibre({V3f(0.0f), V3f(1.0f)}).build();
    badRoot->removeAttribute("Pref");
    kobu_test::setValues<std::int32_t>(*badRoot, "rootID", {5});
    EXPECT_FALSE(ClumpSources(*badRoot, 0).isUsable());
}

}  // namespace
