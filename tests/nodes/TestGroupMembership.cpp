#include "nodes/group/GroupMembership.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using kobu::group::GroupMembership;

TEST(GroupMembership, WorldPointsDivideByTheProjectiveCoordinate) {
    const Imath::V3f v(1, 2, 3);
    EXPECT_EQ(GroupMembership::worldPoint(v, Imath::M44f()), v);

    // Row vectors: the translation sits in the last row.
    Imath::M44f moved;
    moved.setTranslation(Imath::V3f(10, 20, 30));
    EXPECT_EQ(GroupMembership::worldPoint(v, moved), Imath::V3f(11, 22, 33));

    // w = x·m03 + m33 = 1·1 + 1 = 2 halves every coordinate.
    Imath::M44f projective;
    projective[0][3] = 1.0f;
    EXPECT_EQ(GroupMembership::worldPoint(v, projective), Imath::V3f(0.5f, 1.0f, 1.5f));

    // w = 1·(−1) + 1 = 0: the element has no place in world space.
    projective[0][3] = -1.0f;
    EXPECT_FALSE(GroupMembership::worldPoint(v, projective));
    Imath::M44f broken;
    broken[3][0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(GroupMembership::worldPoint(v, broken));
}

TEST(GroupMembership, SphereIncludesItsSurface) {
    const GroupMembership unit(Imath::V3f(0, 0, 0), 1.0f, 0, 1.0f);
    EXPECT_TRUE(unit.insideSphere(Imath::V3f(1, 0, 0)));
    EXPECT_TRUE(unit.insideSphere(Imath::V3f(0.6f, 0.8f, 0)));
    EXPECT_FALSE(unit.insideSphere(Imath::V3f(1.001f, 0, 0)));

    const GroupMembership moved(Imath::V3f(5, 0, 0), 2.0f, 0, 1.0f);
    EXPECT_TRUE(moved.insideSphere(Imath::V3f(5, -2, 0)));
    EXPECT_FALSE(moved.insideSphere(Imath::V3f(0, 0, 0)));
}

TEST(GroupMembership, SidesOfASurface) {
    // The plane z = 0 facing +z; each point's closest point lies straight below it.
    const Imath::V3f up(0, 0, 1);
    const auto onSide = [&](int sidedness, float distance, float height) {
        const GroupMembership membership(Imath::V3f(0, 0, 0), 1.0f, sidedness, distance);
        return membership.onChosenSide(Imath::V3f(3, 4, height), Imath::V3f(3, 4, 0), up);
    };
    using M = GroupMembership;
    EXPECT_TRUE(onSide(M::OutsideAbove, 1.0f, 0.5f));
    EXPECT_FALSE(onSide(M::OutsideAbove, 1.0f, -0.5f));
    EXPECT_TRUE(onSide(M::InsideBelow, 1.0f, -0.5f));
    EXPECT_FALSE(onSide(M::InsideBelow, 1.0f, 0.5f));
    // A point on the surface is on both sides.
    EXPECT_TRUE(onSide(M::OutsideAbove, 1.0f, 0.0f));
    EXPECT_TRUE(onSide(M::InsideBelow, 1.0f, 0.0f));
    // Close to the surface, on either side, the limit included.
    EXPECT_TRUE(onSide(M::CloseToSurface, 1.0f, -1.0f));
    EXPECT_TRUE(onSide(M::CloseToSurface, 1.0f, 1.0f));
    EXPECT_FALSE(onSide(M::CloseToSurface, 1.0f, 1.5f));
    // A value outside the menu chooses no side.
    EXPECT_FALSE(onSide(7, 1.0f, 0.5f));
}

TEST(GroupMembership, ExpressionsSelectByTheirIntegerPart) {
    struct Case {
        double value;
        bool selects;
    };
    const Case cases[] = {{0.9, false},  {1.0, true},   {1.2, true},
                          {-3.0, false}, {1e300, true}, {std::nan(""), false}};
    for (const Case& c : cases) {
        EXPECT_EQ(GroupMembership::expressionSelects(c.value), c.selects) << c.value;
    }
}

}  // namespace
