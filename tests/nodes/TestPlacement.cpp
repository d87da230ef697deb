#include "nodes/instance/Placement.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ExpectNear.h"

using kobu::instance::aimWithUp;
using kobu::instance::normalMatrix;
using kobu_test::expectNear;

namespace {

Imath::V3f unit(int axis) {
    Imath::V3f v(0.0f);
    v[axis] = 1.0f;
    return v;
}

}  // namespace

// For every axis: the axis lands on the direction, the next axis leans towards up within the
// plane of direction and up, and the result is a proper rotation.
TEST(Placement, AimWithUpTakesTheAxisOntoTheDirection) {
    const Imath::V3f direction = Imath::V3f(1, 2, 3).normalized();
    const Imath::V3f up(0, 0, 1);
    for (int axis = 0; axis < 3; ++axis) {
        const Imath::M33f r = aimWithUp(axis, 4.0f * direction, up);
        expectNear(unit(axis) * r, direction);
        const Imath::V3f next = unit((axis + 1) % 3) * r;
        EXPECT_NEAR(next ^ direction, 0.0f, 1e-6f);
        EXPECT_NEAR(next ^ (direction % up), 0.0f, 1e-6f) << "in the plane of direction and up";
        EXPECT_GT(next ^ up, 0.0f);
        EXPECT_NEAR(r.determinant(), 1.0f, 1e-5f);
    }
    // Up along the direction leaves only the shortest turn: none when the axis is already
    // there, a quarter turn about z from y to x.
    expectNear(aimWithUp(1, Imath::V3f(0, 1, 0), Imath::V3f(0, 1, 0)), Imath::M33f());
    const Imath::M33f quarter = aimWithUp(1, Imath::V3f(1, 0, 0), Imath::V3f(1, 0, 0));
    expectNear(Imath::V3f(0, 1, 0) * quarter, Imath::V3f(1, 0, 0));
    expectNear(Imath::V3f(0, 0, 1) * quarter, Imath::V3f(0, 0, 1));
}

// Normals stay across surfaces under uneven scaling, flip with a mirror, and turn with a
// rotation.
TEST(Placement, NormalMatrixKeepsNormalsAcrossSurfaces) {
    Imath::M44f stretch;
    stretch.setScale(Imath::V3f(2.0f, 0.5f, 1.0f));
    const Imath::V3f tangent = Imath::V3f(1, 1, 0);
    const Imath::V3f normal = Imath::V3f(1, -1, 0);
    Imath::V3f placedTangent;
    stretch.multDirMatrix(tangent, placedTangent);
    EXPECT_NEAR(placedTangent ^ (normal * normalMatrix(stretch)), 0.0f, 1e-6f);

    Imath::M44f mirror;
    mirror.setScale(Imath::V3f(-1.0f, 1.0f, 1.0f));
    expectNear((Imath::V3f(1, 0, 0) * normalMatrix(mirror)).normalized(), Imath::V3f(-1, 0, 0));

    Imath::M44f turn;
    turn.setAxisAngle(Imath::V3f(0, 0, 1), 0.7f);
    Imath::V3f turned;
    turn.multDirMatrix(normal, turned);
    expectNear(normal * normalMatrix(turn), turned);
}
