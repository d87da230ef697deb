// Copies a 20-vertex fibre onto 100k points through the graph, as a real evaluation runs it
// (including the graph's final motion pass), on 1 and on 2 threads; beside it, Grow making
// the same number of 20-vertex fibres from the same points, as a yardstick in the same run.

#include <cmath>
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
#include "nodes/hxKobuNodeFactory.h"

namespace {

constexpr int kPointCount = 100000;
constexpr int kFibreVertices = 20;
constexpr double kPi = 3.14159265358979323846;

/// Points spread evenly over a unit sphere (a Fibonacci lattice) with the attributes a
/// scattered particles object carries.
HX::GeoObject::Ptr spherePoints() {
    auto object = std::make_shared<HX::GeoObject>("sphere", HX::Particles);
    const auto n = static_cast<std::size_t>(kPointCount);
    auto& p = object->createAttribute<Imath::V3f>("P", n, HX::Sampled)->writableValues();
    auto& normals = object->createAttribute<Imath::V3f>("N", n, HX::Sampled)->writableValues();
    auto& pref = object->createAttribute<Imath::V3f>("Pref", n, HX::Static)->writableValues();
    auto& nref = object->createAttribute<Imath::V3f>("Nref", n, HX::Static)->writableValues();
    auto& ids = object->createAttribute<float>("id", n, HX::Static)->writableValues();
    auto& s = object->createAttribute<float>("s", n, HX::Static)->writableValues();
    auto& t = object->createAttribute<float>("t", n, HX::Static)->writableValues();
    object->createAttribute<Imath::V3f>("motion_offset", n, HX::Static);
    auto& rotations =
        object->createAttribute<float>("motion_rotation", 9 * n, HX::Static)->writableValues();
    const float golden = static_cast<float>(kPi * (3.0 - std::sqrt(5.0)));
    for (std::size_t i = 0; i < n; ++i) {
        const float z = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        const float radius = std::sqrt(1.0f - z * z);
        const float angle = golden * static_cast<float>(i);
        p[i] = pref[i] = normals[i] = nref[i] =
            Imath::V3f(radius * std::cos(angle), radius * std::sin(angle), z);
        ids[i] = static_cast<float>(i);
        s[i] = angle;
        t[i] = z;
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 9, &rotations[9 * i]);
    }
    return object;
}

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
    static const HX::GeoObject::Ptr prepared = spherePoints();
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
    timeGraph(state, R"(<kobu root="inst" seed="1"/>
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

BENCHMARK(growFibres)->ArgNames({"threads"})->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
