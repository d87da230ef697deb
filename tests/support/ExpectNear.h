/*
 * Offers overloads that compare Imath vectors and 3x3 matrices entry by entry within an absolute
 * tolerance, so each mismatching component is its own non-fatal gtest failure.
 */
#pragma once

// Component-wise closeness checks for Imath values, shared by the test suites.

#include <ImathMatrix.h>
#include <ImathVec.h>
#include <gtest/gtest.h>

namespace kobu_test {

inline void expectNear(const Imath::V3f& actual, const Imath::V3f& expected,
                       float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void expectNear(const Imath::M33f& actual, const Imath::M33f& expected,
                       float tolerance = 1e-5f) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The tag prints row then column with no separator, so "entry 12" means row 1, column
            // 2.
            EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << "entry " << r << c;
        }
    }
}

}  // namespace kobu_test
