#include "strands/hxKobuStrand.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <ImathQuat.h>
#include <gtest/gtest.h>

#include "ExpectNear.h"

#include "geo/CatmullRom.h"
#include "strands/hxKobuStrandSystem.h"
#include "GeometryBuilders.h"

namespace {

using kobu_test::expectNear;

using Imath::M33f;
using Imath::V3f;
using kobu_test::setValues;

/// The single strand of a system built from one curve.
hxKobuStrand strandOf(const std::vector<V3f>& points, const V3f& normal = V3f(0, 0, 1)) {
    const auto object = kobu_test::strandsObject("one", {points}, {normal});
    return hxKobuStrandSystem(*object, 0).strand(0);
}

const std::vector<V3f> kBent = {{0, 0, 0}, {0, 0, 1}, {1, 0, 2}, {2, 0, 2}, {3, 1, 2}};

TEST(hxKobuStrand, LengthsAreMeasuredAlongThePoints) {
    const hxKobuStrand strand = strandOf(kBent);
    const float diagonal = std::sqrt(2.0f);
    EXPECT_EQ(strand.segmentLengths(), (std::vector<float>{0, 1, diagonal, 1, diagonal}));
    EXPECT_FLOAT_EQ(strand.length(), 2.0f + 2.0f * diagonal);
    EXPECT_EQ(strand.referenceLength(), strand.length()) << "a groom has no static length";
}

TEST(hxKobuStrand, PositionFollowsTheCurveAndContinuesStraightBeyondIt) {
    const hxKobuStrand strand = strandOf(kBent);
    const float length = strand.length();
    // Every point is reached at its running length.
    float running = 0.0f;
    for (std::size_t k = 0; k < kBent.size(); ++k) {
        running += strand.segmentLengths()[k];
        EXPECT_EQ(strand.positionAt(running), kBent[k]) << "point " << k;
    }
    EXPECT_EQ(strand.positionAt(-1.0f), kBent[0]);
    expectNear(strand.positionAt(length + 2.0f), kBent.back() + 2.0f * strand.tangentAt(length));
    EXPECT_EQ(strand.tangentAt(length + 5.0f), strand.tangentAt(length));
    expectNear(strand.tangentAt(0.0f), V3f(0, 0, 1));
    EXPECT_EQ(strand.tangentAt(-3.0f), strand.tangentAt(0.0f)) << "the root's tangent before it";

    // On the inner segments of a straight, evenly spaced strand, arc length is distance.
    const hxKobuStrand straight = strandOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    expectNear(straight.positionAt(1.5f), V3f(1.5f, 0, 0));
    expectNear(straight.tangentAt(1.5f), V3f(1, 0, 0));
}

TEST(hxKobuStrand, TangentIsTheDirectionOfThePosition) {
    const hxKobuStrand strand = strandOf(kBent);
    for (const float s : {0.3f, 1.2f, 2.0f, 3.1f, 4.5f}) {
        const float h = 1e-3f;
        const V3f difference = strand.positionAt(s + h) - strand.positionAt(s - h);
        expectNear(strand.tangentAt(s), difference.normalized(), 2e-3f);
    }
}

TEST(hxKobuStrand, LookupsAreTheCatmullRomCurveOfTheNeighbouringPoints) {
    // Segment e runs between points e − 1 and e, steered by points e − 2 and e + 1, which
    // stand still at the strand's ends; the first and the last segment need those ends.
    const std::vector<std::vector<V3f>> curves = {kBent, {{1, 0, 0}, {0, 1, 1}, {2, 1, 1}}};
    for (const std::vector<V3f>& points : curves) {
        const hxKobuStrand strand = strandOf(points);
        const long last = static_cast<long>(points.size()) - 1;
        const auto point = [&](long index) { return points[std::clamp(index, 0L, last)]; };
        float reached = 0.0f;
        for (long e = 1; e <= last; ++e) {
            const float length = strand.segmentLengths()[e];
            const float start = reached;
            reached += length;
            for (const float along : {0.25f, 0.5f, 0.9f}) {
                const float s = start + along * length;
                const float t = 1.0f - (reached - s) / length;
                const V3f position =
                    HX::catmullRomPoint(point(e - 2), point(e - 1), point(e), point(e + 1), t);
                const V3f tangent =
                    HX::catmullRomTangent(point(e - 2), point(e - 1), point(e), point(e + 1), t);
                EXPECT_EQ(strand.positionAt(s), position) << "segment " << e << ", s " << s;
                EXPECT_EQ(strand.tangentAt(s), tangent) << "segment " << e << ", s " << s;
            }
        }
    }
}

/// The tangents of a walk along `strand` looked up all at once, posed or not: added once to
/// sums of −0, which leaves every value exactly as it is.
std::vector<V3f> tangentsOfWalk(const hxKobuStrand& strand, const std::vector<float>& walk,
                                bool posed) {
    const std::size_t n = walk.size();
    const std::size_t room = (n + 3) / 4 * 4;
    const std::vector<float> ones(room, 1.0f);
    std::vector<float> x(room, -0.0f), y(room, -0.0f), z(room, -0.0f);
    const hxKobuStrand::ComponentArrays sums{x.data(), y.data(), z.data()};
    if (posed) {
        strand.addPosedTangentsAt(walk.data(), ones.data(), n, sums);
    } else {
        strand.addTangentsAt(walk.data(), ones.data(), n, sums);
    }
    std::vector<V3f> tangents;
    for (std::size_t k = 0; k < n; ++k) {
        tangents.emplace_back(x[k], y[k], z[k]);
    }
    return tangents;
}

/// The positions and tangents of a walk along `strand` looked up all at once, posed or not.
std::pair<std::vector<V3f>, std::vector<V3f>> lookupsOfWalk(const hxKobuStrand& strand,
                                                            const std::vector<float>& walk,
                                                            bool posed) {
    const std::size_t n = walk.size();
    std::vector<float> values(6 * n, 0.0f);
    float* v = values.data();
    strand.positionsAndTangentsAt(walk.data(), n, posed, {v, v + n, v + 2 * n},
                                  {v + 3 * n, v + 4 * n, v + 5 * n});
    std::pair<std::vector<V3f>, std::vector<V3f>> lookups;
    for (std::size_t k = 0; k < n; ++k) {
        lookups.first.emplace_back(v[k], v[n + k], v[2 * n + k]);
        lookups.second.emplace_back(v[3 * n + k], v[4 * n + k], v[5 * n + k]);
    }
    return lookups;
}

TEST(hxKobuStrand, WalkingLookupsGiveTheSearchedValuesBitForBit) {
    // Arc lengths rising through every segment, standing still, stepping back (the cursor must
    // search again) and running off both ends, in a number of lookups that is not a multiple
    // of the four looked up at once; on a strand with a repeated point, on one with a point
    // that is not a number, whose running lengths end in NaN, and on strands so small or so
    // large that normalising their tangents takes Imath's care for tiny or overflowing
    // lengths (the walk is scaled to each strand's length).
    const float nan = std::nanf("");
    const std::vector<float> walk = {-1.0f, 0.0f, 0.1f, 0.9f, 1.0f, 1.0f, 1.7f, 3.4f,
                                     2.2f,  0.4f, 2.5f, 4.8f, 9.0f, 0.0f, 5.0f};
    // Positions and tangents together are looked up four at a time while all four lie inside
    // the strand, then one at a time: this walk stays inside for three groups.
    const std::vector<float> insideFirst = {0.1f, 0.5f, 0.9f, 1.0f, 1.3f, 1.7f, 1.7f, 2.2f,
                                            0.4f, 2.5f, 3.4f, 4.7f, 9.0f, 4.0f, -1.0f};
    const std::vector<std::vector<V3f>> curves = {
        kBent,
        {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 1}},
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 2}, {nan, 0, 2}, {3, 1, 2}},
        {{0, 0, 0}, {0, 0, 1e-20f}, {1e-20f, 0, 2e-20f}, {2e-20f, 0, 2e-20f}},
        {{0, 0, 0}, {0, 0, 1e19f}, {3e19f, 0, 2e19f}, {3e19f, 1e19f, 2e19f}},
        {{1, 2, 3}},
        {{1, 2, 3}, {1, 2, 5}}};
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const auto object = kobu_test::strandsObject("walk", {curves[c]}, {V3f(0, 0, 1)});
        setValues(*object, "motion_rotation", std::vector<float>{0, 1, 0, -1, 0, 0, 0, 0, 1});
        setValues(*object, "motion_offset", std::vector<V3f>{{10, -2, 0.5f}});
        const hxKobuStrandSystem system(*object, 0);
        const hxKobuStrand& strand = system.strand(0);
        const float scale = std::isfinite(strand.length()) ? strand.length() / 4.8f : 1.0f;
        const auto scaled = [scale](const std::vector<float>& arcLengths) {
            std::vector<float> result;
            for (const float s : arcLengths) {
                result.push_back(s * scale);
            }
            return result;
        };
        const std::vector<float> scaledWalk = scaled(walk);
        const std::vector<V3f> batch = tangentsOfWalk(strand, scaledWalk, false);
        const std::vector<V3f> posedBatch = tangentsOfWalk(strand, scaledWalk, true);
        const auto same = [](const V3f& a, const V3f& b) {
            return std::memcmp(&a, &b, sizeof(V3f)) == 0;
        };
        for (const auto& arcLengths : {scaledWalk, scaled(insideFirst)}) {
            for (const bool posed : {false, true}) {
                const auto [positions, tangents] = lookupsOfWalk(strand, arcLengths, posed);
                for (std::size_t k = 0; k < arcLengths.size(); ++k) {
                    const float s = arcLengths[k];
                    hxKobuStrand::Cursor fresh;
                    const auto one = posed ? strand.posedPositionAndTangentAt(s, fresh)
                                           : strand.positionAndTangentAt(s, fresh);
                    EXPECT_TRUE(same(positions[k], one.first) && same(tangents[k], one.second))
                        << "curve " << c << ", s " << s << ", posed " << posed;
                }
            }
        }
        hxKobuStrand::Cursor positions, tangents, posedPositions, posedTangents, both, posedBoth;
        for (std::size_t k = 0; k < walk.size(); ++k) {
            const float s = scaledWalk[k];
            const auto together = strand.positionAndTangentAt(s, both);
            const auto posedTogether = strand.posedPositionAndTangentAt(s, posedBoth);
            EXPECT_TRUE(same(together.first, strand.positionAt(s)) &&
                        same(together.second, strand.tangentAt(s)))
                << "curve " << c << ", s " << s;
            EXPECT_TRUE(same(posedTogether.first, strand.posedPositionAt(s)) &&
                        same(posedTogether.second, strand.posedTangentAt(s)))
                << "curve " << c << ", s " << s;
            EXPECT_TRUE(same(batch[k], strand.tangentAt(s))) << "curve " << c << ", s " << s;
            EXPECT_TRUE(same(posedBatch[k], strand.posedTangentAt(s)))
                << "curve " << c << ", s " << s;
            EXPECT_TRUE(same(strand.positionAt(s, positions), strand.positionAt(s)))
                << "curve " << c << ", s " << s;
            EXPECT_TRUE(same(strand.tangentAt(s, tangents), strand.tangentAt(s)))
                << "curve " << c << ", s " << s;
            EXPECT_TRUE(same(strand.posedPositionAt(s, posedPositions), strand.posedPositionAt(s)))
                << "curve " << c << ", s " << s;
            EXPECT_TRUE(same(strand.posedTangentAt(s, posedTangents), strand.posedTangentAt(s)))
                << "curve " << c << ", s " << s;
        }
    }
}

TEST(hxKobuStrand, AddedTangentsAreScaledAndSummedAsOneAtATime) {
    // Seven lookups (one group of four and a padded one) on a posed strand, each scaled by its
    // own factor and added to its own running sum.
    const auto object = kobu_test::strandsObject("walk", {kBent}, {V3f(0, 0, 1)});
    setValues(*object, "motion_rotation",
              std::vector<float>{0, 0.6f, 0.8f, 1, 0, 0, 0, 0.8f, -0.6f});
    const hxKobuStrandSystem system(*object, 0);
    const hxKobuStrand& strand = system.strand(0);
    const std::vector<float> walk = {0.2f, 0.7f, 1.3f, 1.9f, 2.6f, 3.3f, 4.0f};
    std::vector<float> scales = {0.3f, -1.7f, 0.0f, 2.5f, 0.9f, 1e-3f, -0.4f, 0.0f};
    for (const bool posed : {false, true}) {
        std::vector<float> x = {1, 2, 3, 4, 5, 6, 7, 0}, y = {-1, 0.5f, 0, 8, 1, 2, 3, 0},
                           z = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0};
        const std::vector<float> x0 = x, y0 = y, z0 = z;
        const hxKobuStrand::ComponentArrays sums{x.data(), y.data(), z.data()};
        if (posed) {
            strand.addPosedTangentsAt(walk.data(), scales.data(), walk.size(), sums);
        } else {
            strand.addTangentsAt(walk.data(), scales.data(), walk.size(), sums);
        }
        for (std::size_t k = 0; k < walk.size(); ++k) {
            const V3f tangent = posed ? strand.posedTangentAt(walk[k]) : strand.tangentAt(walk[k]);
            const V3f expected = V3f(x0[k], y0[k], z0[k]) + scales[k] * tangent;
            EXPECT_EQ(V3f(x[k], y[k], z[k]), expected) << "lookup " << k << ", posed " << posed;
        }
    }
}

TEST(hxKobuStrand, ShortStrandsUseTheirNormalOrTheirOnlySegment) {
    const hxKobuStrand single = strandOf({{1, 2, 3}}, V3f(0, 1, 0));
    EXPECT_EQ(single.positionAt(2.0f), V3f(1, 4, 3));
    EXPECT_EQ(single.tangentAt(0.5f), V3f(0, 1, 0));
    const hxKobuStrand pair = strandOf({{0, 0, 0}, {0, 2, 0}});
    EXPECT_EQ(pair.positionAt(3.0f), V3f(0, 3, 0)) << "straight on past the end";
    expectNear(pair.tangentAt(1.0f), V3f(0, 1, 0));
    const hxKobuStrand coincident = strandOf({{1, 1, 1}, {1, 1, 1}});
    EXPECT_EQ(coincident.positionAt(2.0f), V3f(1, 1, 1));
}

TEST(hxKobuStrand, PosedValuesTurnAboutTheRootAndMove) {
    const auto object = kobu_test::strandsObject("posed", {kBent}, {V3f(0, 0, 1)});
    Imath::Quatf turn;
    turn.setAxisAngle(V3f(0, 0, 1), static_cast<float>(M_PI / 2));
    const M33f rotation = turn.toMatrix33();
    std::vector<float> rows(9);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            rows[3 * r + c] = rotation[r][c];
        }
    }
    setValues(*object, "motion_rotation", rows);
    setValues(*object, "motion_offset", std::vector<V3f>{{10, 0, 0}});
    const hxKobuStrandSystem system(*object, 0);
    const hxKobuStrand& strand = system.strand(0);
    EXPECT_EQ(strand.poseRotation(), rotation);
    EXPECT_EQ(strand.inversePoseRotation(), rotation.transposed());
    EXPECT_EQ(strand.poseOffset(), V3f(10, 0, 0));
    // The point (1, 0, 2) lies (1, 0, 2) from the root; a quarter turn about z makes (0, 1, 2).
    const float s = strand.segmentLengths()[1] + strand.segmentLengths()[2];
    expectNear(strand.posedPositionAt(s), V3f(10, 1, 2));
    expectNear(strand.posedTangentAt(s), strand.tangentAt(s) * rotation);
    const V3f tangent = strand.tangentAt(s);
    expectNear(strand.posedTangentAt(s), V3f(-tangent.y, tangent.x, tangent.z));
}

TEST(hxKobuStrand, TransportFramesStayPerpendicularAndParallel) {
    // A strand bending within the plane y = 0: transporting y along it leaves y unchanged.
    hxKobuStrand planar = strandOf(std::vector<V3f>(kBent.begin(), kBent.end() - 1));
    EXPECT_FLOAT_EQ(planar.transportFrames(V3f(0, 2, 0)), planar.length());
    ASSERT_EQ(planar.transportFrame().size(), 4u);
    for (const V3f& frame : planar.transportFrame()) {
        expectNear(frame, V3f(0, 1, 0));
    }

    hxKobuStrand twisted = strandOf(kBent);
    twisted.transportFrames(V3f(1, 1, 0));
    float running = 0.0f;
    for (std::size_t k = 0; k < kBent.size(); ++k) {
        running += twisted.segmentLengths()[k];
        const V3f& frame = twisted.transportFrame()[k];
        EXPECT_NEAR(frame.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(frame ^ twisted.tangentAt(running), 0.0f, 1e-5f) << "point " << k;
    }
    expectNear(twisted.transportFrame()[0], V3f(1, 1, 0).normalized());

    // A reference along the first tangent gives way to the chord from first to last point.
    hxKobuStrand alongRoot = strandOf(kBent);
    alongRoot.transportFrames(V3f(0, 0, 1));
    expectNear(alongRoot.transportFrame()[0], V3f(3, 1, 0).normalized());

    hxKobuStrand single = strandOf({{0, 0, 0}}, V3f(0, 0, 1));
    single.transportFrames(V3f(1, 0, 1));
    expectNear(single.transportFrame()[0], V3f(1, 0, 0));
}

}  // namespace
