/*
 * Times subdivideMesh on a wavy sheet of quads that carries the attributes a scene mesh usually
 * has, so the cost of carrying them through subdivision is part of the time. makeSheet builds the
 * coarse mesh once per benchmark case and stores the level count on the mesh. Each iteration
 * subdivides that same mesh and records how many faces the result has.
 */
#include "subdiv/subdivideMesh.h"

#include "geo/Attribute.h"
#include "geo/ObjectType.h"

#include <ImathVec.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using HX::GeoObject;
using Imath::V3f;

template <typename T>
void setValues(GeoObject& mesh, const std::string& name, std::vector<T> values) {
    // The attribute is created with size 0 and its whole value vector is then replaced, so its
    // length is that of `values`.
    mesh.createAttribute<T>(name, 0, HX::Static)->writableValues() = std::move(values);
}

/// A wavy sheet of `side` x `side` quads carrying what a scene mesh usually does: positions,
/// rest positions, normals, texture coordinates, one user attribute and one face set.
GeoObject::Ptr makeSheet(int side, int levels) {
    // A row of side quads needs side + 1 points; side 100 gives 101 x 101 = 10,201 points, where
    // point (i, j) has index j * columns + i.
    const int columns = side + 1;
    std::vector<V3f> points;
    std::vector<float> mass;
    for (int j = 0; j < columns; ++j) {
        for (int i = 0; i < columns; ++i) {
            const float x = static_cast<float>(i) / static_cast<float>(side);
            const float y = static_cast<float>(j) / static_cast<float>(side);
            points.emplace_back(x, y, 0.05f * std::sin(12.0f * x) * std::cos(9.0f * y));
            mass.push_back(x * y);
        }
    }
    std::vector<std::int32_t> sizes, corners;
    std::vector<float> u, v;
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            sizes.push_back(4);
            // The corners go round the quad from its lower left; e.g. with side 100, the quad i =
            // 0, j = 1 uses points 101, 102, 203, 202.
            const int corner = j * columns + i;
            for (const int vertex : {corner, corner + 1, corner + columns + 1, corner + columns}) {
                corners.push_back(vertex);
                // u and v are stored per face corner, four per quad, taken from the corner's x and
                // y.
                u.push_back(points[static_cast<std::size_t>(vertex)].x);
                v.push_back(points[static_cast<std::size_t>(vertex)].y);
            }
        }
    }
    // Faces are added row by row, so faces 0 to side - 1 make up the row j = 0.
    std::vector<std::int32_t> firstRow(static_cast<std::size_t>(side));
    std::iota(firstRow.begin(), firstRow.end(), 0);
    auto mesh = std::make_shared<GeoObject>("sheet", HX::Mesh);
    setValues(*mesh, "N", std::vector<V3f>(points.size(), V3f(0, 0, 1)));
    // Pref is copied from points before the vector is moved into P.
    setValues(*mesh, "Pref", points);
    setValues(*mesh, "P", std::move(points));
    setValues(*mesh, "kobuAttribute_mass", std::move(mass));
    setValues(*mesh, "numFaceVertices", std::move(sizes));
    setValues(*mesh, "vertexId", std::move(corners));
    setValues(*mesh, "u", std::move(u));
    setValues(*mesh, "v", std::move(v));
    // subdivideMesh gets only the mesh, so the level count goes on it as a one-value attribute.
    setValues(*mesh, "kobuSubdivisionIterations", std::vector<std::int32_t>{levels});
    const auto faceSet = mesh->createAttribute<std::int32_t>("firstRow", 0, HX::Static);
    faceSet->writableValues() = std::move(firstRow);
    faceSet->setFaceSetKind(1);
    return mesh;
}

// Arguments: quads per side (100 gives 10,000 faces), levels.
void BM_SubdivideSheet(benchmark::State& state) {
    const auto side = static_cast<int>(state.range(0));
    const GeoObject::Ptr mesh = makeSheet(side, static_cast<int>(state.range(1)));
    std::size_t quads = 0;
    for (auto _ : state) {
        const GeoObject::Ptr refined = subdivideMesh(mesh);
        // The refined face count is the number of entries in the result's numFaceVertices.
        quads = refined->findAttribute<std::int32_t>("numFaceVertices")->values().size();
        benchmark::DoNotOptimize(refined.get());
    }
    state.counters["coarseFaces"] = static_cast<double>(side * side);
    state.counters["quads"] = static_cast<double>(quads);
    // Items are coarse faces, so the reported rate is input faces per second.
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_SubdivideSheet)->Args({100, 2})->Unit(benchmark::kMillisecond);

}  // namespace
