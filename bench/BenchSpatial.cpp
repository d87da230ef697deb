/*
 * Times the spatial queries and set-up work on a sphere of about 100k triangles: closest point on
 * the surface, in plain and directed form, k nearest vertices from the search tree, and, one by
 * one, building the function set, its transforms and the search tree. The query benchmarks share
 * one prepared function set and one fixed list of query points, both made on first use and outside
 * any timing. Each query iteration takes the next point from that list and wraps around at the
 * end.
 */
#include "geo/GeoTriMeshFn.h"
#include "geo/KDTree.h"

#include <ImathVec.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../tests/fixtures/TestMeshes.h"

namespace {

using HX::GeoTriMeshFn;
using Imath::V3f;

// 2 · 224 · 224 = 100,352 triangles over 50,178 points.
constexpr int kRings = 225;
constexpr int kSegments = 224;
// Iterations index the query list with q % kQueryCount, so long runs revisit the same 8192 points
// in the same order.
constexpr std::size_t kQueryCount = 8192;

/// The benchmark sphere, moved a little between its rest and current pose.
HX::GeoObject::Ptr sphereWithMotion() {
    // The rest pose is added before P is moved, so only P is sheared and stretched; e.g. (0, 0, 1)
    // becomes (0.1, 0, 1.2).
    const auto mesh = kobu_test::uvSphereMesh(kRings, kSegments);
    kobu_test::addRestPose(*mesh);
    for (V3f& p : mesh->findAttribute<V3f>("P")->writableValues()) {
        p = V3f(p.x + 0.1f * p.z, p.y, p.z * 1.2f);
    }
    return mesh;
}

const GeoTriMeshFn& preparedSphere() {
    // Built once, on the first call; buildTransforms and searchTree are run here so the query
    // loops time only the queries.
    static const GeoTriMeshFn::Ptr fn = [] {
        auto surface = GeoTriMeshFn::create(sphereWithMotion(), "Pref", "Nref");
        surface->buildTransforms();
        surface->searchTree();
        return surface;
    }();
    return *fn;
}

/// Points in a shell around the unit sphere, where fibre roots and guide roots are looked up.
const std::vector<V3f>& queries() {
    // Seed 1 gives the same points on every run; a normalized Gaussian vector gives an even spread
    // of directions, scaled to a radius between 0.9 and 1.1.
    static const std::vector<V3f> points = [] {
        std::mt19937 engine(1);
        std::normal_distribution<float> gaussian;
        std::uniform_real_distribution<float> radius(0.9f, 1.1f);
        std::vector<V3f> result(kQueryCount);
        for (V3f& q : result) {
            q = V3f(gaussian(engine), gaussian(engine), gaussian(engine)).normalized() *
                radius(engine);
        }
        return result;
    }();
    return points;
}

void BM_ClosestPoint(benchmark::State& state) {
    const GeoTriMeshFn& fn = preparedSphere();
    const bool directed = state.range(0) != 0;
    std::size_t q = 0;
    for (auto _ : state) {
        const V3f& query = queries()[q++ % kQueryCount];
        V3f closest, normal, weights;
        int triangle = -1;
        if (directed) {
            // The directed form passes the query point itself as the extra last argument.
            fn.closestPoint(query, closest, normal, weights, triangle, query);
        } else {
            fn.closestPoint(query, closest, normal, weights, triangle);
        }
        benchmark::DoNotOptimize(closest);
        benchmark::DoNotOptimize(triangle);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClosestPoint)->ArgName("directed")->Arg(0)->Arg(1);

void BM_KNearestVertices(benchmark::State& state) {
    const HX::KDTree<float>& tree = *preparedSphere().searchTree();
    const auto k = static_cast<std::size_t>(state.range(0));
    // The result buffers are sized to k once, before the loop, so no allocation is timed.
    std::vector<std::uint32_t> indices(k);
    std::vector<float> distances(k);
    std::size_t q = 0;
    for (auto _ : state) {
        tree.nearest(queries()[q++ % kQueryCount], k, indices.data(), distances.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(distances.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KNearestVertices)->ArgName("k")->Arg(1)->Arg(5)->Arg(9);

void BM_BuildTransforms(benchmark::State& state) {
    const auto mesh = sphereWithMotion();
    for (auto _ : state) {
        // Creating the function set is paused out, so only buildTransforms is timed.
        state.PauseTiming();
        const auto fn = GeoTriMeshFn::create(mesh, "Pref", "Nref");
        state.ResumeTiming();
        fn->buildTransforms();
        benchmark::DoNotOptimize(fn->motionOffsets().data());
    }
    state.SetLabel("100k triangles, all threads");
}
BENCHMARK(BM_BuildTransforms)->Unit(benchmark::kMillisecond);

void BM_ConstructFunctionSet(benchmark::State& state) {
    const auto mesh = sphereWithMotion();
    for (auto _ : state) {
        // Here creation itself is the timed work, with nothing built after it.
        const auto fn = GeoTriMeshFn::create(mesh, "Pref", "Nref");
        benchmark::DoNotOptimize(fn->triangleCount());
    }
    state.SetLabel("triangulation and adjacency of 100k triangles");
}
BENCHMARK(BM_ConstructFunctionSet)->Unit(benchmark::kMillisecond);

void BM_BuildSearchTree(benchmark::State& state) {
    const auto mesh = sphereWithMotion();
    // The tree is built over the rest positions, the 50,178 points of the unmoved sphere.
    const std::vector<V3f>& points = mesh->findAttribute<V3f>("Pref")->values();
    for (auto _ : state) {
        HX::KDTree<float> tree;
        tree.build(points);
        benchmark::DoNotOptimize(tree.size());
    }
    state.SetLabel("50k points");
}
BENCHMARK(BM_BuildSearchTree)->Unit(benchmark::kMillisecond);

}  // namespace
