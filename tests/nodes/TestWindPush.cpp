/*
 * Tests WindPush::apply on small fibres built over local vectors. viewOf wraps positions and
 * strandu as a WindFibre with a pose rotation and offset, steadyWind and gustOf fill a WindShape
 * and a WindGust, and each test's callback returns the same shape for every index. The tests check
 * that no wind moves nothing, that wind acts in the posed frame, and that segment lengths survive
 * a strong push.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "nodes/motion/WindPush.h"

using kobu::motion::WindFibre;
using kobu::motion::WindGust;
using kobu::motion::WindPush;
using kobu::motion::WindShape;
using kobu_test::expectNear;

namespace {

/// A 90-degree turn about z for row vectors: y goes to −x, x to y.
Imath::M33f quarterTurnAboutZ() {
    // Imath multiplies a row vector on the left (v * M), so each row is where one axis goes.
    return Imath::M33f(0, 1, 0, -1, 0, 0, 0, 0, 1);
}

WindFibre viewOf(std::vector<Imath::V3f>& positions, std::vector<float>& strandu,
                 const Imath::M33f& rotation = Imath::M33f(),
                 const Imath::V3f& offset = Imath::V3f(0.0f)) {
    // The view points into the two vectors and apply writes back through it, so the vectors must
    // stay alive and keep their size for the call.
    return WindFibre{{positions.data(), strandu.data(), positions.size(), 0}, rotation, offset};
}

WindShape steadyWind(const Imath::V3f& direction) {
    WindShape shape;
    shape.motion = 1.0f;
    shape.direction = direction;
    // Only motion, direction and falloff are set here; tests that need other values, such as a
    // zero wind or a spread, set them afterwards.
    shape.falloff = 0.0f;
    return shape;
}

WindGust gustOf(float strength) {
    WindGust gust;
    gust.strength = strength;
    // The direction is fixed to the unit diagonal, which lies in the positive octant as a sampled
    // gust's does, so tests vary only the strength.
    gust.direction = Imath::V3f(1, 1, 1).normalized();
    return gust;
}

}  // namespace

TEST(WindPush, NoWindLeavesTheFibre) {
    std::vector<Imath::V3f> positions = {{0, 0, 0}, {0.1f, 0.5f, 0}, {0.3f, 1.0f, 0.2f}};
    const std::vector<Imath::V3f> before = positions;
    std::vector<float> strandu = {0.0f, 0.5f, 1.0f};
    WindShape calm = steadyWind(Imath::V3f(1, 0, 0));
    // A zero wind must leave every point within 1e-6, even with a nonzero gust, a turned pose and
    // an offset.
    calm.wind = 0.0f;
    WindPush().apply(viewOf(positions, strandu, quarterTurnAboutZ(), Imath::V3f(2, 0, 0)),
                     gustOf(0.7f), [&](int) { return calm; });
    for (std::size_t j = 0; j < positions.size(); ++j) {
        expectNear(positions[j], before[j], 1e-6f);
    }
}

// Wind blows in the world: a fibre posed by a quarter turn leans towards the world wind,
// and the written fibre, posed again, shows that lean.
TEST(WindPush, WindActsInThePoseFrame) {
    const Imath::V3f root(1, 2, 3);
    const Imath::V3f offset(5, 0, 0);
    const Imath::M33f rotation = quarterTurnAboutZ();
    std::vector<Imath::V3f> positions = {root, root + Imath::V3f(0, 2, 0)};
    std::vector<float> strandu = {0.0f, 1.0f};
    // Posed, the fibre runs 2 along −x; a wind of 0.5 along +y adds to that segment.
    WindPush().apply(viewOf(positions, strandu, rotation, offset), gustOf(0.5f),
                     [&](int) { return steadyWind(Imath::V3f(0, 1, 0)); });
    // The root stays where it was.
    expectNear(positions[0], root);
    const Imath::V3f posedTip = (positions[1] - root) * rotation + root + offset;
    // Posed, the segment is (−2, 0, 0) and the push adds 0.5 along +y, giving (−2, 0.5, 0). The
    // tip is rescaled to keep its length of 2, so it lands 2 along that direction from the posed
    // root.
    expectNear(posedTip, root + offset + 2.0f * Imath::V3f(-2, 0.5f, 0).normalized());
}

TEST(WindPush, SegmentsKeepTheirLengths) {
    std::vector<Imath::V3f> positions;
    std::vector<float> strandu;
    for (int j = 0; j <= 6; ++j) {
        // A curved fibre: x grows as 0.05 j² while y grows 0.3 per point, so the segments differ
        // in length and each one is checked on its own.
        positions.emplace_back(0.05f * j * j, 0.3f * j, 0.0f);
        strandu.push_back(j / 6.0f);
    }
    const std::vector<Imath::V3f> before = positions;
    WindShape gale = steadyWind(Imath::V3f(0, 0, 1));
    gale.falloff = 2.0f;
    gale.spread = 0.5f;
    WindPush().apply(viewOf(positions, strandu, quarterTurnAboutZ()), gustOf(4.0f),
                     [&](int) { return gale; });
    for (int j = 1; j <= 6; ++j) {
        EXPECT_NEAR((positions[j] - positions[j - 1]).length(),
                    (before[j] - before[j - 1]).length(), 1e-5f);
    }
    // Every point starts at z = 0, so a tip above 0.5 shows the gale along +z really bent the
    // fibre and the length check is not passing on a fibre that never moved.
    EXPECT_GT(positions[6].z, 0.5f);
}
