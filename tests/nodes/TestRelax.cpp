/*
 * Checks that one relaxation pass on the unit quad moves nearly coincident points apart by tiny
 * amounts and leaves exactly coincident points where they are. Running the same input twice must
 * give the same result. pointAt builds a Candidate at a position, with fixed +z and +x vectors and
 * the position's x and y after them.
 */
#include "nodes/scatter/Relax.h"

#include <cmath>

#include <gtest/gtest.h>

#include "../fixtures/TestMeshes.h"
#include "geo/GeoTriMeshFn.h"
#include "nodes/scatter/AreaTable.h"
#include "nodes/scatter/Surface.h"

namespace {

using Imath::V3f;
using kobu::scatter::AreaTable;
using kobu::scatter::Candidate;
using kobu::scatter::Relax;
using kobu::scatter::Surface;

Candidate pointAt(const V3f& position) {
    return Candidate{0, position, V3f(0, 0, 1), V3f(1, 0, 0), position.x, position.y, 1.0f};
}

/// Relaxes `points` on the unit quad once with radius 0.1.
std::vector<Candidate> relaxOnce(std::vector<Candidate> points) {
    const auto surface = HX::GeoTriMeshFn::create(kobu_test::quadMesh());
    const Surface view(*surface);
    AreaTable table;
    table.build(*surface, nullptr);
    Relax relax(view, table, false, 0.1f, 1976);
    // Every point is listed in order, so all of them take part in the pass.
    std::vector<std::int32_t> kept(points.size());
    for (std::size_t j = 0; j < kept.size(); ++j) {
        kept[j] = static_cast<std::int32_t>(j);
    }
    relax.run(1, kept, points.data());
    return points;
}

TEST(Relax, NearlyCoincidentPointsSeparateRepeatablyAndCoincidentOnesStay) {
    const V3f nearlyA(0.01f, 0.01f, 0.0f);
    // Near 0.01 a float step is about 9.3e-10, so 5e-9 keeps the two positions distinct.
    const V3f nearlyB = nearlyA + V3f(5e-9f, 0.0f, 0.0f);  // below 2^-23 apart, yet distinct
    const V3f coincident(0.5f, 0.5f, 0.0f);
    const std::vector<Candidate> before = {pointAt(nearlyA), pointAt(nearlyB), pointAt(coincident),
                                           pointAt(coincident)};
    const auto after = relaxOnce(before);
    // A second run from the same input must match the first bit for bit.
    const auto again = relaxOnce(before);

    for (std::size_t j = 0; j < after.size(); ++j) {
        EXPECT_EQ(after[j].position, again[j].position) << j;
        EXPECT_TRUE(std::isfinite(after[j].position.length())) << j;
        // A push of the separation's own tiny length, never a jump.
        EXPECT_LT((after[j].position - before[j].position).length(), 1e-8f) << j;
    }
    EXPECT_NE(after[0].position, nearlyA) << "pushed although no direction separates them";
    EXPECT_NE(after[1].position, nearlyB);
    // Identical positions give no separation at all, so both points stay where they were.
    EXPECT_EQ(after[2].position, coincident);
    EXPECT_EQ(after[3].position, coincident);
}

}  // namespace
