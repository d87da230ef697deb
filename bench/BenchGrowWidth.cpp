// Grows about a million points into 11-vertex fibres and gives them widths, through the graph
// as a real evaluation runs them (including the graph's final motion pass), on 1 and on 2
// threads.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNode.h"
#include "engine/hxKobuNodeInfo.h"
#include "geo/GeoObject.h"
#include "SharedObjectsNode.h"
#include "SpherePoints.h"
#include "nodes/hxKobuNodeFactory.h"

namespace {

constexpr int kPointCount = 1 << 20;

const HX::GeoObject::Ptr& points() {
    static const HX::GeoObject::Ptr prepared = kobu_bench::spherePoints(kPointCount);
    return prepared;
}

/// Points → grow (lengths 0.5 to 1.5, 10 segments) → width (random factor), evaluated with
/// `range(0)` threads; the root is the width node unless `range(1)` is 0.
void growFibres(benchmark::State& state) {
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(state.range(0)));
    const bool withWidth = state.range(1) != 0;
    auto graph = std::make_shared<hxKobuGraph>([](const std::string& type) -> hxKobuNode::Ptr {
        // Grow only reads the points, so they are shared between runs.
        return type == "spherePoints" ? kobu_bench::SharedObjectsNode::make(type, {points()})
                                      : createKobuNode(type);
    });
    const std::string xml =
        std::string("<kobu root=\"") + (withWidth ? "width" : "grow") + R"(" seed="1"/>
        <pts type="spherePoints"><id value="1"/></pts>
        <grow type="grow"><id value="2"/><input0 value="1"/>
          <lengthMin value="0.5"/><lengthMax value="1.5"/></grow>
        <width type="width"><id value="3"/><input0 value="2"/><widthRandom value="0.3"/></width>)";
    graph->properties().load_string(xml.c_str());
    auto context = std::make_shared<hxKobuApplicationContext>();
    context->attach(graph);

    std::size_t vertices = 0;
    double growSeconds = 0.0;
    double widthSeconds = 0.0;
    for (auto _ : state) {
        hxKobuData::Ptr result = context->evaluate(graph, 0.0f, true);
        const auto fibres = result->getObject("sphere_grow");
        if (!fibres || graph->hasErrors()) {
            state.SkipWithError("the graph grew no fibres");
            break;
        }
        vertices = fibres->findAttribute<Imath::V3f>("P")->values().size();
        growSeconds += graph->getNode("grow")->info()->computeSeconds;
        widthSeconds += withWidth ? graph->getNode("width")->info()->computeSeconds : 0.0f;
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
    // Each node's own compute time, without the graph's motion pass and bookkeeping.
    state.counters["grow_ms"] =
        benchmark::Counter(1000.0 * growSeconds, benchmark::Counter::kAvgIterations);
    state.counters["width_ms"] =
        benchmark::Counter(1000.0 * widthSeconds, benchmark::Counter::kAvgIterations);
    state.counters["points"] = kPointCount;
    state.counters["vertices"] = static_cast<double>(vertices);
}

BENCHMARK(growFibres)
    ->ArgNames({"threads", "width"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
