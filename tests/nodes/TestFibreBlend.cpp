/*
 * Checks FibreBlend: randomShare caps the share at one from above only, factor lowers the blend by
 * the share times the draw, and apply moves a span of vertices toward target vertices of the same
 * index, each by its own blend value.
 */
#include "nodes/blend/FibreBlend.h"

#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"

namespace {

using kobu::blend::FibreBlend;
using kobu_test::expectNear;

TEST(FibreBlend, RandomShareIsCappedAtOneOnly) {
    EXPECT_EQ(FibreBlend::randomShare(2.0f), 1.0f);
    EXPECT_EQ(FibreBlend::randomShare(0.5f), 0.5f);
    EXPECT_EQ(FibreBlend::randomShare(-1.0f), -1.0f);
}

TEST(FibreBlend, FactorIsTheBlendReducedByTheDraw) {
    struct Case {
        float share, draw, blend, expected;
    };
    // The factor is blend·(1 − share·draw): share 1, draw 0.5 and blend 0.5 give 0.5·0.5 = 0.25,
    // and a negative share of −1 raises a blend of 1 to 1.5.
    const Case cases[] = {{0, 0.7f, 1, 1},
                          {1, 0.25f, 1, 0.75f},
                          {1, 0.5f, 0.5f, 0.25f},
                          {0.5f, 0.5f, 1, 0.75f},
                          {-1, 0.5f, 1, 1.5f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(FibreBlend(c.share, c.draw).factor(c.blend), c.expected);
    }
}

TEST(FibreBlend, FullBlendTakesTheTargetRootIncluded) {
    std::vector<Imath::V3f> points{{9, 9, 9}, {0, 0, 0}, {0, 0, 1}, {9, 9, 9}};
    const std::vector<Imath::V3f> target{{7, 7, 7}, {1, 2, 3}, {4, 5, 6}, {8, 8, 8}};
    // Vertices 1 and 2 take the target's values at the same indices, and vertices 0 and 3 outside
    // the span keep their 9s.
    FibreBlend(0.0f, 0.5f).apply(points.data(), 1, 2, target, [](std::size_t) { return 1.0f; });
    EXPECT_EQ(points, (std::vector<Imath::V3f>{{9, 9, 9}, {1, 2, 3}, {4, 5, 6}, {9, 9, 9}}));
}

TEST(FibreBlend, EachVertexBlendsByItsOwnValueAndStopsAtTheTargetsEnd) {
    std::vector<Imath::V3f> points{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const std::vector<Imath::V3f> target{{1, 1, 1}, {1, 1, 1}, {2, 0, 0}, {4, 0, 0}};
    std::vector<std::size_t> asked;
    // The span covers vertices 2 to 4, but the target ends at index 3, so vertex 4 is never asked
    // for. Vertex 2 gives 0.5·(2, 0, 0) = (1, 0, 0) and vertex 3 gives 0.25·(4, 0, 0) = (1, 0, 0).
    FibreBlend(0.0f, 0.0f).apply(points.data(), 2, 3, target, [&](std::size_t v) {
        asked.push_back(v);
        return v == 2 ? 0.5f : 0.25f;
    });
    EXPECT_EQ(asked, (std::vector<std::size_t>{2, 3}));
    expectNear(points[2], {1, 0, 0});
    expectNear(points[3], {1, 0, 0});
    expectNear(points[4], {0, 0, 0});
    expectNear(points[0], {0, 0, 0});
}

}  // namespace
