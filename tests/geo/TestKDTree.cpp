/*
 * Tests a float k-d tree over 3D points. build indexes a point list and returns false when it is
 * empty. nearest fills caller arrays with up to k indices and squared distances, nearest first,
 * and returns how many it wrote. withinRadius appends index, squared distance and weight records
 * for points strictly inside the radius. Random clouds are checked against brute force, small
 * hand-made sets pin down order and edge cases, and a parallel run checks that concurrent const
 * queries on one built tree give the serial results.
 */
#include "geo/KDTree.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

using Tree = HX::KDTree<float>;
using Imath::V3f;

// The fixed seed makes every run use the same cloud inside the cube [-1, 1)^3.
std::vector<V3f> randomPoints(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::vector<V3f> points(count);
    for (V3f& p : points) {
        p = V3f(coordinate(engine), coordinate(engine), coordinate(engine));
    }
    return points;
}

/// The k smallest squared distances from `query` over every point, ascending.
std::vector<float> bruteForceDistances(const std::vector<V3f>& points, const V3f& query,
                                       std::size_t k) {
    std::vector<float> distances;
    for (const V3f& p : points) {
        distances.push_back((p - query).length2());
    }
    std::sort(distances.begin(), distances.end());
    // Clamps to the point count, so asking for more neighbours than points returns every distance.
    distances.resize(std::min(k, distances.size()));
    return distances;
}

TEST(KDTree, NearestMatchesBruteForce) {
    const std::vector<V3f> points = randomPoints(2000, 7);
    Tree tree;
    ASSERT_TRUE(tree.build(points));
    EXPECT_EQ(tree.size(), points.size());
    const std::vector<V3f> queries = randomPoints(200, 8);
    // k = 1 covers the single-best path; k = 9 needs the tree to keep and order several
    // candidates.
    for (const std::size_t k : {std::size_t(1), std::size_t(9)}) {
        for (const V3f& query : queries) {
            std::vector<std::uint32_t> indices(k);
            std::vector<float> distances(k);
            ASSERT_EQ(tree.nearest(query, k, indices.data(), distances.data()), k);
            // Exact float equality holds only if the tree computes squared distance the same way
            // as length2().
            EXPECT_EQ(distances, bruteForceDistances(points, query, k));
            for (std::size_t j = 0; j < k; ++j) {
                EXPECT_EQ(distances[j], (points[indices[j]] - query).length2())
                    << "the reported distance belongs to the reported point";
            }
        }
    }
}

TEST(KDTree, NearestWithEveryPointReturnsAllNearestFirst) {
    const std::vector<V3f> points = {{3, 0, 0}, {0, 0, 0}, {0, 2, 0}, {0, 0, 1}};
    Tree tree;
    tree.build(points);
    std::uint32_t indices[4];
    float distances[4];
    // From the origin the squared distances are 9, 0, 4 and 1 for indices 0 to 3, so sorted
    // ascending the indices come out 1, 3, 2, 0.
    ASSERT_EQ(tree.nearest(V3f(0.0f), 4, indices, distances), 4u);
    EXPECT_EQ(std::vector<std::uint32_t>(indices, indices + 4),
              (std::vector<std::uint32_t>{1, 3, 2, 0}));
    EXPECT_EQ(std::vector<float>(distances, distances + 4), (std::vector<float>{0, 1, 4, 9}));
}

TEST(KDTree, RadiusSearchIsStrictAndAppendsThreeFieldRecords) {
    const std::vector<V3f> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    Tree tree;
    tree.build(points);
    // Starts non-empty so the test can show that withinRadius appends and returns only the count
    // it added.
    std::vector<Tree::RadiusResult> results = {{99, 5.0f, 1.0f}};
    // The point at exactly the radius (distance 2) is left out; the query's own point is in.
    EXPECT_EQ(tree.withinRadius(V3f(0.0f), 2.0f, results), 2u);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].index, 99u) << "earlier records are kept";
    // The order of the appended records is not part of the contract, so they are sorted by index
    // before checking. The earlier record is left in place.
    std::sort(results.begin() + 1, results.end(),
              [](const auto& a, const auto& b) { return a.index < b.index; });
    EXPECT_EQ(results[1].index, 0u);
    EXPECT_EQ(results[1].distanceSquared, 0.0f);
    EXPECT_EQ(results[2].index, 1u);
    EXPECT_EQ(results[2].distanceSquared, 1.0f);
    EXPECT_EQ(results[1].weight, 1.0f);
    EXPECT_EQ(results[2].weight, 1.0f);

    std::vector<Tree::RadiusResult> wider;
    // 2.001 squared is about 4.004, which is above 4, so the third point now falls inside.
    EXPECT_EQ(tree.withinRadius(V3f(0.0f), 2.001f, wider), 3u);
}

TEST(KDTree, RadiusSearchMatchesBruteForce) {
    const std::vector<V3f> points = randomPoints(1500, 11);
    Tree tree;
    tree.build(points);
    for (const V3f& query : randomPoints(50, 12)) {
        std::vector<Tree::RadiusResult> results;
        tree.withinRadius(query, 0.3f, results);
        std::vector<std::uint32_t> found;
        for (const auto& result : results) {
            found.push_back(result.index);
            EXPECT_EQ(result.distanceSquared, (points[result.index] - query).length2());
        }
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < points.size(); ++i) {
            // The reference uses the same strict comparison against 0.3 squared (0.09), which the
            // tree must match.
            if ((points[i] - query).length2() < 0.3f * 0.3f) {
                expected.push_back(i);
            }
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
}

TEST(KDTree, EmptyOrUnbuiltTreeFindsNothingWithoutSearching) {
    const std::vector<V3f> none;
    Tree unbuilt;
    Tree empty;
    EXPECT_FALSE(empty.build(none));
    // A default tree and one built on an empty list must behave the same.
    for (const Tree* tree : {&unbuilt, &empty}) {
        std::vector<Tree::RadiusResult> results;
        EXPECT_EQ(tree->withinRadius(V3f(0.0f), 10.0f, results), 0u);
        EXPECT_TRUE(results.empty());
        std::uint32_t index = 77;
        float distance = -1.0f;
        // With no points, nearest writes nothing, so the sentinel index 77 survives.
        EXPECT_EQ(tree->nearest(V3f(0.0f), 1, &index, &distance), 0u);
        EXPECT_EQ(index, 77u);
        EXPECT_EQ(tree->size(), 0u);
    }
    const std::vector<V3f> one = {{1, 1, 1}};
    Tree tree;
    tree.build(one);
    // With k = 0 and null output pointers, nothing may be dereferenced.
    EXPECT_EQ(tree.nearest(V3f(0.0f), 0, nullptr, nullptr), 0u) << "k = 0 searches nothing";
}

TEST(KDTree, RebuildReplacesTheIndexedList) {
    const std::vector<V3f> first = {{0, 0, 0}};
    const std::vector<V3f> second = {{5, 0, 0}, {6, 0, 0}};
    Tree tree;
    tree.build(first);
    // The second build must discard the first list completely, so the nearest point is (5,0,0) at
    // index 0 with squared distance 25.
    tree.build(second);
    std::uint32_t index = 0;
    float distance = 0.0f;
    ASSERT_EQ(tree.nearest(V3f(0.0f), 1, &index, &distance), 1u);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(distance, 25.0f);
    EXPECT_EQ(tree.size(), 2u);
    const std::vector<V3f> none;
    // Building on an empty list after a valid build also leaves the tree finding nothing.
    EXPECT_FALSE(tree.build(none)) << "building on nothing drops the index";
    EXPECT_EQ(tree.nearest(V3f(0.0f), 1, &index, &distance), 0u);
}

TEST(KDTree, ConcurrentSearchesMatchSerialOnes) {
    const std::vector<V3f> points = randomPoints(5000, 21);
    const std::vector<V3f> queries = randomPoints(4000, 22);
    Tree tree;
    tree.build(points);
    constexpr std::size_t k = 5;
    std::vector<std::uint32_t> serial(queries.size() * k);
    std::vector<float> serialDistances(queries.size() * k);
    for (std::size_t q = 0; q < queries.size(); ++q) {
        tree.nearest(queries[q], k, &serial[q * k], &serialDistances[q * k]);
    }
    std::vector<std::uint32_t> parallel(queries.size() * k);
    std::vector<float> parallelDistances(queries.size() * k);
    // Each query writes only its own k-wide slice, so the threads share nothing but the read-only
    // tree.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, queries.size()), [&](const auto& range) {
        for (std::size_t q = range.begin(); q != range.end(); ++q) {
            tree.nearest(queries[q], k, &parallel[q * k], &parallelDistances[q * k]);
        }
    });
    EXPECT_EQ(parallel, serial);
    EXPECT_EQ(parallelDistances, serialDistances);
}

}  // namespace
