/*
 * Tests PointExtent::addWhole, which measures a PointRun whose radii come either from a widths
 * array or from no array, against onePointAtATime, which feeds the same run through add and
 * radiusAt. An accepted run must give the same count, bounds and radius range. A run holding any
 * unusable value must be refused whole and leave the extent as it was.
 */
#include "preview/PointExtent.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using preview::PointExtent;
using preview::PointRun;

// Each point gets the radius the run itself reports through radiusAt, so the comparison does not
// depend on how widths turn into radii.
PointExtent onePointAtATime(const PointRun& run) {
    PointExtent extent;
    for (std::size_t i = 0; i < run.count; ++i) {
        extent.add(run.positions[i], run.radiusAt(i));
    }
    return extent;
}

void expectSame(const PointExtent& actual, const PointExtent& expected) {
    EXPECT_EQ(actual.points, expected.points);
    EXPECT_EQ(actual.bounds.min, expected.bounds.min);
    EXPECT_EQ(actual.bounds.max, expected.bounds.max);
    EXPECT_EQ(actual.smallestRadius, expected.smallestRadius);
    EXPECT_EQ(actual.largestRadius, expected.largestRadius);
}

std::vector<Imath::V3f> spiral(std::size_t count) {
    std::vector<Imath::V3f> points;
    for (std::size_t i = 0; i < count; ++i) {
        const float t = float(i);
        points.emplace_back(std::cos(t) * t, std::sin(t) * 2.0f - t, 0.5f * t - 3.0f);
    }
    return points;
}

// Measured whole, four at a time, a run has the extent its points have one by one, whatever
// its length (the last few points are measured one by one) and its kind of radius.
TEST(PointExtent, WholeRunMeasuresAsItsPoints) {
    // The counts cover an empty run, runs shorter than four, exact multiples of four, and runs
    // with 1 or 3 points left over (5, 11, 67).
    for (const std::size_t count : {0, 1, 3, 4, 5, 11, 64, 67}) {
        SCOPED_TRACE(count);
        const std::vector<Imath::V3f> positions = spiral(count);
        std::vector<float> widths;
        for (std::size_t i = 0; i < count; ++i) {
            // Widths cycle through 13 values from 0 to 0.12, so the smallest and largest fall at
            // different points.
            widths.push_back(0.01f * float((i * 7) % 13));
        }
        // One run reads a widths array and the other passes nullptr, so both ways radiusAt can
        // find a radius are compared.
        for (const PointRun& run : {PointRun{positions.data(), widths.data(), 2.0f, 0.0f, count},
                                    PointRun{positions.data(), nullptr, 1.0f, 0.25f, count}}) {
            PointExtent whole;
            ASSERT_TRUE(whole.addWhole(run));
            expectSame(whole, onePointAtATime(run));
        }
    }
}

// A run holding any unusable value adds nothing, wherever the value lies.
TEST(PointExtent, RunWithAnUnusableValueIsRefusedWhole) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::size_t point;
        int axis;  // -1: the width
        float value;
    };
    // With 11 points, indices 0 to 7 fall in the fours and 8 to 10 are the last points. Each kind
    // of bad value is planted on one side or the other, as each case's name says.
    const Case cases[] = {{"NaN x in the fours", 1, 0, nan},
                          {"infinite z in the fours", 6, 2, -infinity},
                          {"NaN y in the last points", 9, 1, nan},
                          {"infinite width", 2, -1, infinity},
                          {"negative width in the last points", 10, -1, -0.5f},
                          {"NaN width", 7, -1, nan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Imath::V3f> positions = spiral(11);
        std::vector<float> widths(11, 0.1f);
        if (c.axis < 0) {
            widths[c.point] = c.value;
        } else {
            positions[c.point][c.axis] = c.value;
        }
        PointExtent extent;
        // The point added first lets the test check that a refused run leaves the earlier count,
        // bounds and largest radius exactly as they were.
        extent.add(Imath::V3f(1, 2, 3), 0.5f);
        EXPECT_FALSE(extent.addWhole(PointRun{positions.data(), widths.data(), 1.0f, 0.0f, 11}));
        EXPECT_EQ(extent.points, 1u);
        EXPECT_EQ(extent.bounds.min, Imath::V3f(1, 2, 3));
        EXPECT_EQ(extent.bounds.max, Imath::V3f(1, 2, 3));
        EXPECT_EQ(extent.largestRadius, 0.5f);
    }
}

}  // namespace
