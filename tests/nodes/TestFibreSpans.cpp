/*
 * Tests walkFibreSpans, which turns per-fibre vertex counts and optional root indices into (first,
 * count) spans. It calls back for each span in order, stops at the first span lying outside the
 * vertex total and reports that span. The later tests check that FibreSpans, FibreLayout and
 * FibreVertices refuse such a fibre with identical text and read identical spans once it is valid.
 */
#include "nodes/common/FibreSpans.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryBuilders.h"
#include "nodes/common/FibreLayout.h"
#include "nodes/common/FibreVertices.h"

namespace {

struct SpanCase {
    const char* name;
    std::vector<std::int32_t> counts;
    /// Empty: the fibres lie back to back.
    std::vector<std::int32_t> roots;
    std::int64_t vertexTotal;
    /// The spans visited, in order, as (first, count).
    std::vector<std::pair<std::int64_t, std::int64_t>> visited;
    /// The fibre the walk stops at; the count of fibres when it stops at none.
    std::size_t stop;
    // The offending span, compared only when the walk stops before the last fibre.
    std::pair<std::int64_t, std::int64_t> bad;
};

TEST(FibreSpans, WalksEveryFibreUntilOneRunsOutsideTheVertices) {
    // Without roots each first is the running sum of the earlier counts. An empty span starting
    // exactly at the total is accepted, while a span reaching one vertex past it, a negative count
    // or a negative root stops the walk at that fibre. Summing 2147483647 twice needs 64-bit
    // firsts.
    const SpanCase cases[] = {
        {"back to back", {3, 0, 2}, {}, 5, {{0, 3}, {3, 0}, {3, 2}}, 3, {0, 0}},
        {"from their roots", {2, 2}, {2, 0}, 4, {{2, 2}, {0, 2}}, 2, {0, 0}},
        {"an empty fibre at the very end", {2, 0}, {0, 2}, 2, {{0, 2}, {2, 0}}, 2, {0, 0}},
        {"one vertex past the end", {2, 3}, {}, 4, {{0, 2}}, 1, {2, 3}},
        {"a root past the end", {1, 1}, {0, 3}, 3, {{0, 1}}, 1, {3, 1}},
        {"a negative count", {2, -1, 2}, {}, 10, {{0, 2}}, 1, {2, -1}},
        {"a negative root", {1}, {-1}, 5, {}, 0, {-1, 1}},
        // Counts past the largest int of the file still sum without overflow.
        {"counts summing past 2^31",
         {2147483647, 2147483647},
         {},
         4294967294LL,
         {{0, 2147483647}, {2147483647, 2147483647}},
         2,
         {0, 0}},
    };
    for (const SpanCase& c : cases) {
        std::vector<std::pair<std::int64_t, std::int64_t>> visited;
        kobu::FibreSpan bad;
        // An empty roots list is passed as null, which lays the fibres back to back.
        const std::size_t stop = kobu::walkFibreSpans(
            c.counts.data(), c.roots.empty() ? nullptr : c.roots.data(), c.counts.size(),
            c.vertexTotal, bad, [&](std::size_t f, const kobu::FibreSpan& span) {
                // The callback's fibre index must equal the number of spans already seen, so
                // fibres arrive in order with none skipped.
                EXPECT_EQ(f, visited.size()) << c.name;
                visited.emplace_back(span.first, span.count);
            });
        EXPECT_EQ(visited, c.visited) << c.name;
        EXPECT_EQ(stop, c.stop) << c.name;
        // bad is only meaningful when the walk stopped early.
        if (c.stop < c.counts.size()) {
            EXPECT_EQ(std::make_pair(bad.first, bad.count), c.bad) << c.name;
        }
    }
}

// With null counts, each of the three fibres is an empty span at vertex 0, and the walk reaches
// the end, returning 3.
TEST(FibreSpans, WithoutCountsEveryFibreIsEmpty) {
    std::vector<std::int64_t> firsts;
    kobu::FibreSpan bad;
    EXPECT_EQ(kobu::walkFibreSpans(nullptr, nullptr, 3, 0, bad,
                                   [&](std::size_t, const kobu::FibreSpan& span) {
                                       EXPECT_EQ(span.count, 0);
                                       firsts.push_back(span.first);
                                   }),
              3u);
    EXPECT_EQ(firsts, (std::vector<std::int64_t>{0, 0, 0}));
}

/// Two fibres of three vertices whose second "rootID" is moved one vertex on, past the six.
HX::GeoObject::Ptr fibresRunningPastTheirVertices() {
    kobu_test::FibresBuilder builder("fib");
    const std::vector<Imath::V3f> curve = {Imath::V3f(0.0f), Imath::V3f(1.0f), Imath::V3f(2.0f)};
    const auto object = builder.fibre(curve).fibre(curve).build();
    // Root 4 plus three vertices ends at 7, past the object's six vertices.
    object->findAttribute<std::int32_t>("rootID")->writableValues()[1] = 4;
    return object;
}

TEST(FibreSpans, EveryLayoutOfTheNodesRefusesAFibrePastItsVerticesAlike) {
    const std::string expected =
        "Fibre 1 of fib has 3 vertices from vertex 4, but the object has 6 vertices.";
    const auto object = fibresRunningPastTheirVertices();

    std::string problem;
    kobu::FibreSpans spans;
    // Each of the three readers must fail with the same message, naming the fibre, the object, its
    // span and the vertex total.
    EXPECT_FALSE(spans.read(*object, 2, problem));
    EXPECT_EQ(problem, expected);

    std::string error;
    kobu::FibreLayout layout;
    EXPECT_FALSE(layout.build(*object, 2, error));
    EXPECT_EQ(error, expected);
    // A failed build leaves no fibres behind.
    EXPECT_EQ(layout.fibreCount(), 0u);

    kobu::FibreVertices vertices;
    EXPECT_EQ(vertices.bind(*object, 2), expected);

    // With the root back in place all three read the same spans.
    object->findAttribute<std::int32_t>("rootID")->writableValues()[1] = 3;
    ASSERT_TRUE(spans.read(*object, 2, problem));
    ASSERT_TRUE(layout.build(*object, 2, error));
    ASSERT_EQ(vertices.bind(*object, 2), "");
    for (std::size_t f = 0; f < 2; ++f) {
        // Back to back, fibre f starts at 3·f.
        EXPECT_EQ(spans.first(f), 3 * f);
        EXPECT_EQ(layout.first(f), 3 * f);
        EXPECT_EQ(vertices.view(f).firstVertex, static_cast<int>(3 * f));
        EXPECT_EQ(spans.count(f), 3u);
        EXPECT_EQ(layout.count(f), 3u);
        EXPECT_EQ(vertices.view(f).vertexCount, 3u);
    }
    // Both fibres have three vertices, so the longest is 3.
    EXPECT_EQ(layout.longestFibre(), 3u);
}

}  // namespace
