#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "nodes/common/NoiseField.h"
#include "nodes/scraggle/ScragglePath.h"

using kobu::scraggle::ScraggleFibre;
using kobu::scraggle::ScragglePath;
using kobu::scraggle::ScraggleShape;
using kobu_test::expectNear;

namespace {

const Imath::V3f kRestRoot(0.3f, 0.2f, 0.1f);
const Imath::V3f kRestNormal(0.0f, 1.0f, 0.0f);

/// A straight fibre of four segments of 0.25 along its rest normal.
struct UprightFibre {
    std::vector<Imath::V3f> positions;
    std::vector<float> strandu;

    UprightFibre() {
        for (int j = 0; j <= 4; ++j) {
            positions.push_back(kRestRoot + 0.25f * static_cast<float>(j) * kRestNormal);
            strandu.push_back(0.25f * static_cast<float>(j));
        }
    }
    ScraggleFibre view(std::size_t index) {
        return ScraggleFibre{
            {positions.data(), strandu.data(), positions.size(), 0}, index, kRestRoot, kRestNormal};
    }
};

/// The noise every vertex of fibre `index` samples when its path stands still, with the part
/// along the rest normal removed.
Imath::V3f stillNoise(std::size_t index) {
    const float offset = static_cast<float>(index % 1000) * 100.0f;
    const Imath::V3d noise =
        kobu::NoiseField::vectorNoise(Imath::V3d(kRestRoot + Imath::V3f(offset)));
    return Imath::V3f(static_cast<float>(noise.x), 0.0f, static_cast<float>(noise.z));
}

ScraggleShape stillTipOnly() {
    ScraggleShape shape;
    shape.frequency = 0.0f;
    shape.rootScraggle = 0.0f;
    shape.scraggle = 0.4f;
    return shape;
}

}  // namespace

// With frequency 0 the path stands still, so every vertex gets the same push; blended from
// nothing at the root to full at the tip it tilts the fibre as a whole, which stays straight.
TEST(ScragglePath, FrequencyZeroBendsTheFibreUniformly) {
    UprightFibre fibre;
    ScragglePath path(false);
    const ScraggleShape shape = stillTipOnly();
    const float length = path.apply(fibre.view(3), 1.0f, [&](int) { return shape; });

    const Imath::V3f push = stillNoise(3);
    ASSERT_GT(push.length(), 0.01f);
    float expectedLength = 0.0f;
    for (int j = 0; j <= 4; ++j) {
        const float u = 0.25f * static_cast<float>(j);
        const Imath::V3f straight = kRestRoot + u * kRestNormal;
        expectNear(fibre.positions[j], straight + u * 0.4f * push);
        if (j > 0) {
            expectedLength += (fibre.positions[j] - fibre.positions[j - 1]).length();
        }
    }
    EXPECT_NEAR(length, (kRestNormal + 0.4f * push).length(), 1e-5f);
    EXPECT_NEAR(length, expectedLength, 1e-6f);
}

TEST(ScragglePath, StrengthAndLengthKeeping) {
    const ScraggleShape shape = stillTipOnly();
    const Imath::V3f push = stillNoise(3);

    UprightFibre halved;
    ScragglePath(false).apply(halved.view(3), 0.5f, [&](int) { return shape; });
    expectNear(halved.positions[4], kRestRoot + kRestNormal + 0.2f * push);

    UprightFibre kept;
    const float length = ScragglePath(true).apply(kept.view(3), 1.0f, [&](int) { return shape; });
    for (int j = 1; j <= 4; ++j) {
        EXPECT_NEAR((kept.positions[j] - kept.positions[j - 1]).length(), 0.25f, 1e-6f);
    }
    EXPECT_NEAR(length, 1.0f, 1e-5f);
    EXPECT_GT((kept.positions[4] - (kRestRoot + kRestNormal)).length(), 0.01f);
}

// Paths are placed by the fibre's index, repeating every 1000 fibres.
TEST(ScragglePath, FibresAThousandApartShareAPath) {
    ScraggleShape shape;
    UprightFibre first;
    UprightFibre thousandLater;
    UprightFibre next;
    ScragglePath path(true);
    path.apply(first.view(3), 1.0f, [&](int) { return shape; });
    path.apply(thousandLater.view(1003), 1.0f, [&](int) { return shape; });
    path.apply(next.view(4), 1.0f, [&](int) { return shape; });
    EXPECT_EQ(first.positions, thousandLater.positions);
    EXPECT_NE(first.positions, next.positions);
}

// The push is turned from the rest normal onto each segment: for a fibre lying along x with
// its rest normal up, the turn takes y to x (and x to −y), so the noise's sideways part
// (x, 0, z) pushes by (0, −x, z).
TEST(ScragglePath, PushIsTurnedAcrossTheSegment) {
    std::vector<Imath::V3f> positions;
    std::vector<float> strandu;
    for (int j = 0; j <= 4; ++j) {
        positions.push_back(kRestRoot + Imath::V3f(0.25f * static_cast<float>(j), 0, 0));
        strandu.push_back(0.25f * static_cast<float>(j));
    }
    const ScraggleFibre fibre{
        {positions.data(), strandu.data(), positions.size(), 0}, 3, kRestRoot, kRestNormal};
    ScraggleShape shape = stillTipOnly();
    shape.rootScraggle = 1.0f;
    ScragglePath(false).apply(fibre, 1.0f, [&](int) { return shape; });
    const Imath::V3f noise = stillNoise(3);
    for (int j = 1; j <= 4; ++j) {
        expectNear(positions[j], kRestRoot + Imath::V3f(0.25f * static_cast<float>(j), 0, 0) +
                                     0.4f * Imath::V3f(0.0f, -noise.x, noise.z));
    }
}
