/*
 * Lays a strand's points out as fibre vertices with FibreFromStrand. vertexCount tells the caller
 * how many vertices to allocate, and write fills those buffers with positions and parameters,
 * repeating the end points, adding the surface offset and optionally undoing the strand's pose.
 */
#include "nodes/convert/FibreFromStrand.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using kobu::convert::FibreFromStrand;
using kobu::convert::StrandPlacement;

struct Fibre {
    std::vector<Imath::V3f> positions;
    std::vector<float> parameters;
};

// write fills arrays the caller owns, so both buffers are sized from vertexCount before it is
// called.
Fibre layOut(int repeatEnds, const std::vector<Imath::V3f>& points,
             const StrandPlacement& placement, bool undoPose) {
    const FibreFromStrand layout(repeatEnds);
    Fibre fibre;
    fibre.positions.resize(layout.vertexCount(points.size()));
    fibre.parameters.resize(fibre.positions.size());
    layout.write(points, placement, undoPose, fibre.positions.data(), fibre.parameters.data());
    return fibre;
}

const std::vector<Imath::V3f> kFivePoints = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}};

TEST(FibreFromStrand, RepeatsTheEndsAndSpacesTheParameters) {
    StrandPlacement placement;
    placement.surfaceOffset = Imath::V3f(1, 0, 0);

    const Fibre plain = layOut(0, kFivePoints, placement, false);
    // Parameters are index over point count, so five points give 0 to 0.8, and no point is placed
    // at 1.
    EXPECT_EQ(plain.parameters, (std::vector<float>{0.0f, 0.2f, 0.4f, 0.6f, 0.8f}));
    EXPECT_EQ(plain.positions,
              (std::vector<Imath::V3f>{{1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}}));

    const Fibre repeated = layOut(1, kFivePoints, placement, false);
    // One repeat adds a copy of the root at parameter 0 and a copy of the tip at 1.0, so five
    // points become seven vertices.
    EXPECT_EQ(repeated.parameters, (std::vector<float>{0.0f, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f}));
    EXPECT_EQ(repeated.positions,
              (std::vector<Imath::V3f>{
                  {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}, {1, 4, 0}}));

    const Fibre single = layOut(1, {{2, 2, 2}}, StrandPlacement(), false);
    // A single point still gets a root copy at 0 and a tip copy at 1, giving three coincident
    // vertices.
    EXPECT_EQ(single.parameters, (std::vector<float>{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(single.positions, std::vector<Imath::V3f>(3, Imath::V3f(2, 2, 2)));

    // A negative repeat count is treated as zero, so four points stay four vertices.
    EXPECT_EQ(FibreFromStrand(-3).vertexCount(4), 4u) << "negative repeats count as none";
}

TEST(FibreFromStrand, UndoingThePoseReturnsToTheReferencePlace) {
    // The pose turns +x into +y (row vectors) about the first point and lifts by 3 in z.
    StrandPlacement placement;
    placement.poseRotation = Imath::M33f(0, 1, 0, -1, 0, 0, 0, 0, 1);
    placement.inversePoseRotation = placement.poseRotation.transposed();
    placement.poseOffset = Imath::V3f(0, 0, 3);
    placement.surfaceOffset = Imath::V3f(0, 0, 1);
    const std::vector<Imath::V3f> posed = {{1, 0, 0}, {1, 1, 0}};

    // (p − p0)·Rᵀ + p0 + o − T: the second point's (0, 1, 0) turns back into (1, 0, 0).
    const Fibre reference = layOut(0, posed, placement, true);
    EXPECT_EQ(reference.positions, (std::vector<Imath::V3f>{{1, 0, -2}, {2, 0, -2}}));

    // Without undoing the pose only the surface offset is added: (1, 0, 0) + (0, 0, 1) = (1, 0,
    // 1).
    const Fibre kept = layOut(0, posed, placement, false);
    EXPECT_EQ(kept.positions, (std::vector<Imath::V3f>{{1, 0, 1}, {1, 1, 1}}));
}

}  // namespace
