#include <gtest/gtest.h>

#include "nodes/common/NoiseField.h"
#include "nodes/motion/WindGust.h"

using kobu::motion::WindGust;

// The gust comes from the turbulence at the root scaled by 1 / scale and moved by the time
// along (1, 1, 1); its direction is the unit turbulence, which lies in the positive octant.
TEST(WindGust, SamplesTheTurbulenceAtTheScaledRoot) {
    const Imath::V3f root(0.8f, -1.6f, 2.4f);
    const WindGust gust = WindGust::at(root, 2.0f, 0.75f);
    const Imath::V3d turbulence =
        kobu::NoiseField::vectorTurbulence(Imath::V3d(0.4 + 0.75, -0.8 + 0.75, 1.2 + 0.75));
    EXPECT_NEAR(gust.strength, turbulence.x, 1e-5);
    const Imath::V3d direction = turbulence.normalized();
    EXPECT_NEAR(gust.direction.x, direction.x, 1e-5);
    EXPECT_NEAR(gust.direction.y, direction.y, 1e-5);
    EXPECT_NEAR(gust.direction.z, direction.z, 1e-5);
    EXPECT_NEAR(gust.direction.length(), 1.0f, 1e-6f);
    EXPECT_GE(gust.direction.x, 0.0f);
    EXPECT_GE(gust.direction.y, 0.0f);
    EXPECT_GE(gust.direction.z, 0.0f);
}
