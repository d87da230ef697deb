#include "nodes/displacement/ElementDisplacement.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"

namespace {

using kobu::displacement::ElementDisplacement;
using kobu_test::expectNear;

/// A fibre in its rest frame with a pose, baked as (p − pivot)·R + pivot + o about its rest
/// root.
struct PosedFibre {
    std::vector<Imath::V3f> points{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
    Imath::V3f pivot{0, 0, 0};
    Imath::V3f offset{0, 0, 0};
    Imath::M33f rotation;

    std::vector<Imath::V3f> baked() const { return bakedAbout(pivot); }
    /// The pose taken about another pivot, as nodes that pose a fibre about its current root
    /// do.
    std::vector<Imath::V3f> bakedAbout(const Imath::V3f& about) const {
        std::vector<Imath::V3f> result;
        for (const Imath::V3f& p : points) {
            result.push_back((p - about) * rotation + about + offset);
        }
        return result;
    }
    /// Moves vertex j by `displacements[j]`, carried by the pose when `posed`.
    void displace(const std::vector<Imath::V3f>& displacements, bool posed) {
        ElementDisplacement move =
            posed ? ElementDisplacement(offset, rotation) : ElementDisplacement();
        for (std::size_t j = 0; j < points.size(); ++j) {
            move.move(points[j], displacements[j]);
        }
    }
};

TEST(ElementDisplacement, AlongIsTheUnitDirectionTimesAmountAndWeight) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Imath::V3d direction;
        float amount, weight;
        Imath::V3f expected;
    };
    const Case cases[] = {
        {{0, 0, 2}, 0.3f, 1.0f, {0, 0, 0.3f}}, {{3, 0, 4}, 1.0f, 0.5f, {0.3f, 0, 0.4f}},
        {{0, -1, 0}, -2.0f, 1.0f, {0, 2, 0}},  {{0, 0, 0}, 1.0f, 1.0f, {0, 0, 0}},
        {{nan, 0, 1}, 1.0f, 1.0f, {0, 0, 0}},  {{0, 0, 1}, inf, 1.0f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        expectNear(ElementDisplacement::along(c.direction, c.amount, c.weight), c.expected);
    }
}

TEST(ElementDisplacement, EachVertexMovesOnceThroughThePose) {
    Imath::M33f quarterTurnAboutZ(0, 1, 0, -1, 0, 0, 0, 0, 1);  // x → y as a row vector
    struct Case {
        const char* name;
        Imath::M33f rotation;
        Imath::V3f offset;
    };
    const Case cases[] = {{"unposed", Imath::M33f(), {0, 0, 0}},
                          {"posed", quarterTurnAboutZ, {5, 0, 0}}};
    // Different at every vertex, so that the root's move and the others' are told apart.
    const std::vector<Imath::V3f> moves{{0.3f, 0, 0}, {0.1f, 0.2f, 0}, {0, 0, -0.5f}};
    for (const Case& c : cases) {
        PosedFibre fibre;
        fibre.rotation = c.rotation;
        fibre.offset = c.offset;
        const std::vector<Imath::V3f> before = fibre.baked();
        fibre.displace(moves, true);
        const std::vector<Imath::V3f> after = fibre.baked();
        for (std::size_t j = 0; j < moves.size(); ++j) {
            SCOPED_TRACE(c.name);
            expectNear(after[j], before[j] + moves[j] * c.rotation);
        }
        // The root stays on its rest pivot, so posing about the current root agrees.
        EXPECT_EQ(fibre.points[0], fibre.pivot);
        const std::vector<Imath::V3f> aboutRoot = fibre.bakedAbout(fibre.points[0]);
        for (std::size_t j = 0; j < moves.size(); ++j) {
            expectNear(aboutRoot[j], after[j]);
        }
    }
}

TEST(ElementDisplacement, WithoutAPoseEveryVertexMovesByItsDisplacement) {
    PosedFibre fibre;
    fibre.displace({{0.3f, 0, 0}, {0, 0.3f, 0}, {0, 0, 0.3f}}, false);
    EXPECT_EQ(fibre.points, (std::vector<Imath::V3f>{{0.3f, 0, 0}, {0, 0.3f, 1}, {0, 0, 2.3f}}));
    EXPECT_EQ(fibre.offset, Imath::V3f(0.0f));
}

TEST(ElementDisplacement, AParticleMovesOnlyThroughItsOffset) {
    Imath::V3f particle(1, 2, 3);
    Imath::V3f offset(1, 0, 0);
    const Imath::M33f quarterTurnAboutZ(0, 1, 0, -1, 0, 0, 0, 0, 1);
    ElementDisplacement move(offset, quarterTurnAboutZ);
    move.move(particle, {0.5f, 0, 0});
    EXPECT_EQ(particle, Imath::V3f(1, 2, 3));
    expectNear(offset, {1, 0.5f, 0});
}

}  // namespace
