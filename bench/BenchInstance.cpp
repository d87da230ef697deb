// Copies a 20-vertex fibre onto 100k points through the graph, as a real evaluation runs it
// (including the graph's final motion pass), on 1 and on 2 threads; beside it, Grow making
// the same number of 20-vertex fibres from the same points, as a yardstick in the same run.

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

constexpr int kPointCount = 100000;
constexpr int kFibreVertices = 20;

/// One fibre of 20 vertices, gently bent, with the attributes grown fibres carry.
HX::GeoObject::Ptr bentFibre() {
    auto object = std::make_shared<HX::GeoObject>("strand", HX::Fibres);
    const auto n = static_cast<std::size_t>(kFibreVertices);
    object->createAttribute<std::int32_t>("numVertices", 1, HX::Static)->writableValues()[0] =
        kFibreVertices;
    object->createAttribute<std::int32_t>("rootID", 1, HX::Static);
    object->createAttribute<float>("id", 1, HX::Static);
    object->createAttribute<Imath::V3f>("N", 1, HX::Static)->writableValues()[0] =
        Imath::V3f(0, 0, 1);
    auto& p = object->createAttribute<Imath::V3f>("P", n, HX::Sampled)->writableValues();
    auto& strandu = object->createAttribute<float>("strandu", n, HX::Static)->writableValues();
    auto& width = object->createAttribute<float>("width", n, HX::Static)->writableValues();
    for (std::size_t k = 0; k < n; ++k) {
        const float u = static_cast<float>(k) / static_cast<float>(n - 1);
        p[k] = Imath::V3f(0.1f * u * u, u, 0.0f);
        strandu[k] = u;
        width[k] = 0.01f * (1.0f - 0.5f * u);
    }
    return object;
}

const HX::GeoObject::Ptr& points() {
    static const HX::GeoObject::Ptr prepared = kobu_bench::spherePoints(kPointCount);
    return prepared;
}

/// Runs the graph `xml` (whose "pts" node hands on the points and "src" the fibre) and
/// reports the root node's own compute time.
void timeGraph(benchmark::State& state, const std::string& xml, const std::string& root,
               const std::string& resultName) {
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(state.range(0)));
    auto graph = std::make_shared<hxKobuGraph>([](const std::string& type) -> hxKobuNode::Ptr {
        // Neither node changes its inputs, so they are shared between runs.
        if (type == "spherePoints") {
            return kobu_bench::SharedObjectsNode::make(type, {points()});
        }
        if (type == "fibreSource") {
            return kobu_bench::SharedObjectsNode::make(type, {bentFibre()});
        }
        return createKobuNode(type);
    });
    graph->properties().load_string(xml.c_str());
    points();  // made once, outside the timing
    auto context = std::make_shared<hxKobuApplicationContext>();
    context->attach(graph);

    std::size_t vertices = 0;
    double nodeSeconds = 0.0;
    for (auto _ : state) {
        hxKobuData::Ptr result = context->evaluate(graph, 0.0f, true);
        const auto fibres = result->getObject(resultName);
        if (!fibres || graph->hasErrors()) {
            state.SkipWithError("the graph made no fibres");
            break;
        }
        vertices = fibres->findAttribute<Imath::V3f>("P")->values().size();
        nodeSeconds += graph->getNode(root)->info()->computeSeconds;
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
    state.counters["node_ms"] =
        benchmark::Counter(1000.0 * nodeSeconds, benchmark::Counter::kAvgIterations);
    state.counters["vertices"] = static_cast<double>(vertices);
}

/// The fibre copied onto every point, aimed along the point's normal (the default); with
/// `range(1)` the copies also vary in scale, alignment and twist.
void instanceFibre(benchmark::State& state) {
    const std::string variation = state.range(1) != 0 ? R"(<scaleVariation value="0.3"/>
          <alignmentVariation value="0.2"/><twistVariation value="0.5"/>)"
                                                      : "";
    timeGraph(state,
              R"(<kobu root="inst" seed="1"/>
        <pts type="spherePoints"><id value="1"/></pts>
        <src type="fibreSource"><id value="2"/></src>
        <inst type="instance"><id value="3"/><input0 value="1"/><input1 value="2"/>)" +
                  variation + "</inst>",
              "inst", "inst_strand");
}

/// Grow making 20-vertex fibres from the same points: the yardstick.
void growFibres(benchmark::State& state) {
    timeGraph(state, R"(<kobu root="grow" seed="1"/>
        <pts type="spherePoints"><id value="1"/></pts>
        <grow type="grow"><id value="2"/><input0 value="1"/><segmentCount value="19"/></grow>)",
              "grow", "sphere_grow");
}

BENCHMARK(instanceFibre)
    ->ArgNames({"threads", "variation"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(growFibres)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
