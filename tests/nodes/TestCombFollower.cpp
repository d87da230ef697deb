#include "nodes/comb/CombFollower.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "FollowerTestCurves.h"

namespace {

using Imath::V3f;
using kobu::StrandWeight;
using kobu::comb::CombFollower;

constexpr float kPi = 3.14159265358979323846f;

/// Combs `points` along strand 0 of `groom` (influence weight 1).
void comb(const hxKobuStrandSystem& groom, std::vector<V3f>& points, float strength,
          const V3f& restNormal = V3f(0.0f, 0.0f, 1.0f), float spreadAngle = 0.0f,
          int repeatEnds = 0) {
    const CombFollower follower(groom, repeatEnds);
    const StrandWeight influence{0, 1.0f};
    CombFollower::Fibre fibre;
    fibre.points = points.data();
    fibre.count = points.size();
    fibre.restNormal = restNormal;
    fibre.influences = &influence;
    fibre.influenceCount = 1;
    fibre.strength = strength;
    fibre.spreadAngle = spreadAngle;
    CombFollower::Scratch scratch;
    follower.comb(fibre, scratch);
}

TEST(CombFollower, StraightFibreCombedOntoABentStrandKeepsItsSegmentLengths) {
    // Full strength: each segment takes exactly the strand's tangent at the segment's middle
    // arc length (the normals agree, so no turn).
    auto groom = kobu_test::strandSystem(
        {{V3f(0.0f), V3f(0.0f, 1.0f, 0.0f), V3f(1.0f, 2.0f, 0.0f), V3f(2.0f, 2.0f, 0.0f)}});
    std::vector<V3f> points = {V3f(0.0f), V3f(0.0f, 0.0f, 0.5f), V3f(0.0f, 0.0f, 1.5f),
                               V3f(0.0f, 0.0f, 3.0f)};
    const std::vector<float> before = kobu_test::segmentLengths(points);
    comb(*groom, points, 1.0f);
    const std::vector<float> after = kobu_test::segmentLengths(points);
    float s = 0.0f;
    for (std::size_t k = 1; k < points.size(); ++k) {
        EXPECT_NEAR(after[k - 1], before[k - 1], 1e-6f);
        s += before[k - 1];
        const V3f direction = (points[k] - points[k - 1]) / after[k - 1];
        kobu_test::expectNear(direction, groom->strand(0).tangentAt(s - before[k - 1] / 2.0f));
    }
}

TEST(CombFollower, StrengthBlendsTheSegmentWithTheCombedDirection) {
    // A unit segment along +x combed towards +y: b·normalise(Q·(0, 1, 0) + (1 − Q)·(1, 0, 0)).
    const std::pair<float, V3f> cases[] = {
        {1.0f, V3f(0.0f, 1.0f, 0.0f)},
        {0.5f, V3f(1.0f, 1.0f, 0.0f).normalized()},
        {0.0f, V3f(1.0f, 0.0f, 0.0f)},   // not combed
        {-1.0f, V3f(1.0f, 0.0f, 0.0f)},  // not combed
    };
    auto groom = kobu_test::strandSystem({kobu_test::straight(V3f(0.0f), V3f(0, 1, 0), 3)});
    for (const auto& [strength, tip] : cases) {
        std::vector<V3f> points = {V3f(0.0f), V3f(1.0f, 0.0f, 0.0f)};
        comb(*groom, points, strength);
        kobu_test::expectNear(points[1], tip);
    }
}

TEST(CombFollower, StrandTangentIsCarriedOntoTheFibreNormal) {
    // Strand normal +z. The same normal turns nothing; the opposite normal is a half turn
    // about an axis perpendicular to it (Imath picks +y here), so +x becomes −x; turning +z
    // onto +y is a quarter turn about −x, which takes a +y tangent to −z.
    struct Case {
        V3f strandDirection;
        V3f restNormal;
        V3f tip;
    };
    const Case cases[] = {
        {V3f(1.0f, 0.0f, 0.0f), V3f(0.0f, 0.0f, 1.0f), V3f(1.0f, 0.0f, 0.0f)},
        {V3f(1.0f, 0.0f, 0.0f), V3f(0.0f, 0.0f, -1.0f), V3f(-1.0f, 0.0f, 0.0f)},
        {V3f(0.0f, 1.0f, 0.0f), V3f(0.0f, 1.0f, 0.0f), V3f(0.0f, 0.0f, -1.0f)},
    };
    for (const Case& c : cases) {
        auto groom =
            kobu_test::strandSystem({kobu_test::straight(V3f(0.0f), c.strandDirection, 3)});
        std::vector<V3f> points = {V3f(0.0f), V3f(0.6f, 0.0f, 0.8f)};
        comb(*groom, points, 1.0f, c.restNormal);
        kobu_test::expectNear(points[1], c.tip);
    }
}

TEST(CombFollower, SpreadTurnsTheCombedDirectionAboutTheRestNormal) {
    EXPECT_EQ(CombFollower::spreadAngle(0.5f, 1.0f), 0.0f);
    EXPECT_NEAR(CombFollower::spreadAngle(0.75f, 1.0f), kPi / 2.0f, 1e-6f);
    EXPECT_NEAR(CombFollower::spreadAngle(0.0f, 0.5f), -kPi / 2.0f, 1e-6f);

    auto groom = kobu_test::strandSystem({kobu_test::straight(V3f(0.0f), V3f(1, 0, 0), 3)});
    std::vector<V3f> points = {V3f(0.0f), V3f(0.0f, 0.0f, 2.0f)};
    comb(*groom, points, 1.0f, V3f(0.0f, 0.0f, 1.0f), kPi / 2.0f);
    kobu_test::expectNear(points[1], V3f(0.0f, 2.0f, 0.0f));
}

TEST(CombFollower, RepeatedRootSegmentsAreLeftAloneAndNotCounted) {
    auto groom = kobu_test::strandSystem({kobu_test::straight(V3f(0.0f), V3f(0, 1, 0), 3)});
    std::vector<V3f> shortFibre = {V3f(0.0f), V3f(1.0f, 0.0f, 0.0f)};
    comb(*groom, shortFibre, 1.0f, V3f(0.0f, 0.0f, 1.0f), 0.0f, 1);
    kobu_test::expectNear(shortFibre[1], V3f(1.0f, 0.0f, 0.0f));

    std::vector<V3f> points = kobu_test::straight(V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), 3);
    comb(*groom, points, 1.0f, V3f(0.0f, 0.0f, 1.0f), 0.0f, 1);
    kobu_test::expectNear(points[1], V3f(1.0f, 0.0f, 0.0f));
    kobu_test::expectNear(points[2], V3f(1.0f, 1.0f, 0.0f));
}

}  // namespace
