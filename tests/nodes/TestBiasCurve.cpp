/*
 * Checks kobu::biasCurve(u, midpoint) to within 1e-6. u 0.5 lands on the midpoint, and the
 * midpoint is clamped to [0, 1]. u at or below 0, and NaN, give 0, while u at or above 1 gives 1.
 */
#include "nodes/common/BiasCurve.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(BiasCurve, MapsHalfToTheMidpointAndStaysFiniteOutsideItsRange) {
    struct Case {
        float u;
        float midpoint;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 0.8f, 0.8f},   {1.0f, 0.3f, 1.0f},
        {0.25f, 0.5f, 0.25f}, {0.25f, 0.8f, 0.64f},  // exponent 2
        {0.5f, 1.5f, 1.0f},   {0.5f, -0.5f, 0.0f},   // the midpoint is clamped to [0, 1]
        {0.0f, 0.8f, 0.0f},   {-1.0f, 0.8f, 0.0f},
        {NAN, 0.8f, 0.0f},    {2.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(kobu::biasCurve(c.u, c.midpoint), c.expected, 1e-6f)
            << "u " << c.u << " midpoint " << c.midpoint;
    }
}

}  // namespace
