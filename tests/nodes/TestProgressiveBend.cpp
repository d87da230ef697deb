#include "nodes/bend/ProgressiveBend.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"

namespace {

using kobu::bend::BendValues;
using kobu::bend::ProgressiveBend;
using kobu_test::expectNear;

/// A fibre of four unit segments standing on the normal +z; up is +y, so the bend turns it
/// towards +y and the side is −x.
struct StraightFibre {
    std::vector<Imath::V3f> points{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}};
    std::vector<float> strandu{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    float length = 4.0f;

    void bend(const BendValues& values) {
        const auto plan = ProgressiveBend::plan(values);
        ASSERT_TRUE(plan);
        plan->apply(points.data(), strandu.data(), points.size(), length);
    }
    Imath::V3f segment(std::size_t j) const { return points[j] - points[j - 1]; }
};

/// The values of a fibre whose `bend` evaluates to `bend` both times it is read.
BendValues bendOf(float bend) {
    BendValues values;
    values.bend = bend;
    values.reversed = bend < 0.0f;
    values.normal = {0, 0, 1};
    values.up = {0, 1, 0};
    return values;
}

/// The unit segment in the normal/up plane `degrees` away from the normal.
Imath::V3f segmentAt(double degrees) {
    const double radians = degrees * M_PI / 180.0;
    return Imath::V3f(0.0f, static_cast<float>(std::sin(radians)),
                      static_cast<float>(std::cos(radians)));
}

TEST(ProgressiveBend, AmountScalesTheBendByTheRandomShare) {
    struct Case {
        float bend, bendRandom, draw, expected;
    };
    const Case cases[] = {{2, 0, 0.3f, 2},
                          {-1.5f, 0, 0.9f, 1.5f},
                          {2, 1, 0.25f, 0.5f},
                          {2, 0.5f, 0.5f, 1.5f},
                          {0, 1, 0.5f, 0}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ProgressiveBend::amount(c.bend, c.bendRandom, c.draw), c.expected)
            << c.bend << " " << c.bendRandom << " " << c.draw;
    }
}

TEST(ProgressiveBend, EachSegmentTurnsByItsShareOfTheLengthAndTheTurnsAddUp) {
    StraightFibre fibre;
    fibre.bend(bendOf(1.0f));
    // Four quarter-length segments of one quarter turn: 22.5 degrees more for each.
    Imath::V3f expected(0.0f);
    expectNear(fibre.points[0], expected);
    for (std::size_t j = 1; j < fibre.points.size(); ++j) {
        expected += segmentAt(22.5 * static_cast<double>(j));
        expectNear(fibre.points[j], expected);
    }
    expectNear(fibre.segment(4), {0, 1, 0});
}

TEST(ProgressiveBend, TotalTurnIsTheAmountInQuarterTurnsWhateverTheSegmentLengths) {
    // A negative bend turns away from the up vector by the same amount.
    for (float bend : {1.0f, 2.0f, 0.5f, -1.0f}) {
        // Segments of length 1 and 3: the first turns by a quarter of the bend, the second
        // by the rest.
        std::vector<Imath::V3f> points{{0, 0, 0}, {0, 0, 1}, {0, 0, 4}};
        const std::vector<float> strandu{0.0f, 0.25f, 1.0f};
        ProgressiveBend::plan(bendOf(bend))->apply(points.data(), strandu.data(), 3, 4.0f);
        expectNear(points[1] - points[0], segmentAt(22.5 * bend));
        expectNear((points[2] - points[1]) / 3.0f, segmentAt(90.0 * bend));
    }
}

TEST(ProgressiveBend, OnlySegmentsEndingInsideTheRangeTurn) {
    StraightFibre fibre;
    BendValues values = bendOf(1.0f);
    values.start = values.end = 0.5f;
    fibre.bend(values);
    // Only the segment ending at strandu 0.5 turns, by a quarter of the bend, about vertex 1.
    expectNear(fibre.points[1], {0, 0, 1});
    const Imath::V3f turned = segmentAt(22.5);
    for (std::size_t j = 2; j < fibre.points.size(); ++j) {
        expectNear(fibre.points[j], Imath::V3f(0, 0, 1) + turned * static_cast<float>(j - 1));
    }
}

TEST(ProgressiveBend, DirectionTurnsTheBendAboutTheNormal) {
    struct Case {
        float direction;
        bool reversed;
        Imath::V3f lastDirection;
    };
    const float half = std::sqrt(0.5f);
    const Case cases[] = {{0.5f, false, {-1, 0, 0}}, {-0.5f, false, {1, 0, 0}},
                          {1.0f, false, {0, -1, 0}}, {0.25f, false, {-half, half, 0}},
                          {0.0f, true, {0, -1, 0}},  {0.5f, true, {1, 0, 0}}};
    for (const Case& c : cases) {
        StraightFibre fibre;
        BendValues values = bendOf(1.0f);
        values.direction = c.direction;
        values.reversed = c.reversed;
        fibre.bend(values);
        expectNear(fibre.segment(4), c.lastDirection);
    }
}

TEST(ProgressiveBend, LeavesFibresItCannotBendUnchanged) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const StraightFibre original;
    for (float length : {0.0f, -4.0f, nan, std::numeric_limits<float>::infinity()}) {
        StraightFibre fibre;
        fibre.length = length;
        fibre.bend(bendOf(1.0f));
        EXPECT_EQ(fibre.points, original.points) << "length " << length;
    }
    StraightFibre unbent;
    unbent.bend(bendOf(0.0f));
    EXPECT_EQ(unbent.points, original.points);

    BendValues parallel = bendOf(1.0f);
    parallel.up = {0, 0, 3};
    EXPECT_FALSE(ProgressiveBend::plan(parallel));
    BendValues undefined = bendOf(nan);
    EXPECT_FALSE(ProgressiveBend::plan(undefined));
    undefined = bendOf(1.0f);
    undefined.direction = nan;
    EXPECT_FALSE(ProgressiveBend::plan(undefined));
}

}  // namespace
