#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <memory>
#include <string>

#include "../tests/fixtures/TestMeshes.h"
#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNode.h"
#include "engine/hxKobuNodeInfo.h"
#include "nodes/hxKobuNodeFactory.h"

namespace {

// 2 · 100 · 100 = 20,000 triangles on the unit sphere (area just under 4π).
constexpr int kRings = 101;
constexpr int kSegments = 100;
// About one million candidates over that area, all kept at density 1.
constexpr const char* kDensityMultiplier = "79600";

const std::string kGraph = std::string(
                               "<kobu root=\"scatter\"/>"
                               "<imp type=\"import\"><id value=\"1\"/><geometry value=\"*\"/></imp>"
                               "<scatter type=\"scatter\"><id value=\"2\"/><input0 value=\"1\"/>"
                               "<densityMultiplier value=\"") +
                           kDensityMultiplier + "\"/></scatter>";

/// Evaluates import → scatter on the sphere with `state.range(0)` threads. The time covers the
/// whole evaluation (scene preparation, import copy, scatter); "scatter_s" is the Scatter node's
/// own share and "roots" the points it kept.
void BM_ScatterSphere(benchmark::State& state) {
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(state.range(0)));
    const auto sphere = kobu_test::uvSphereMesh(kRings, kSegments);
    double scatterSeconds = 0.0;
    std::size_t roots = 0;
    for (auto _ : state) {
        auto graph = std::make_shared<hxKobuGraph>(createKobuNode);
        graph->properties().load_string(kGraph.c_str());
        graph->addObject(sphere);
        auto context = std::make_shared<hxKobuApplicationContext>();
        context->attach(graph);
        const auto result = context->evaluate(graph, 0.0f, true);
        const auto particles = result->getObject("scatter_sphere");
        roots = particles ? particles->findAttribute<Imath::V3f>("P")->values().size() : 0;
        scatterSeconds += graph->getNode("scatter")->info()->computeSeconds;
        benchmark::DoNotOptimize(result);
    }
    state.counters["scatter_s"] =
        benchmark::Counter(scatterSeconds / static_cast<double>(state.iterations()));
    state.counters["roots"] = static_cast<double>(roots);
    if (roots == 0) {
        state.SkipWithError("the scatter node produced no roots");
    }
}

BENCHMARK(BM_ScatterSphere)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
