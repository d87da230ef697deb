// Grows about a million points into 11-vertex fibres and gives them widths, through the graph
// as a real evaluation runs them (including the graph's final motion pass), on 1 and on 2
// threads.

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

constexpr int kPointCount = 1 << 20;
constexpr double kPi = 3.14159265358979323846;

/// Points spread evenly over a unit sphere (a Fibonacci lattice) with every attribute a
/// scattered particles object carries.
HX::GeoObject::Ptr spherePoints(int count) {
    auto object = std::make_shared<HX::GeoObject>("sphere", HX::Particles);
    const auto n = static_cast<std::size_t>(count);
    auto& p = object->createAttribute<Imath::V3f>("P", n, HX::Sampled)->writableValues();
    auto& normals = object->createAttribute<Imath::V3f>("N", n, HX::Sampled)->writableValues();
    auto& pref = object->createAttribute<Imath::V3f>("Pref", n, HX::Static)->writableValues();
    auto& nref = object->createAttribute<Imath::V3f>("Nref", n, HX::Static)->writableValues();
    auto& ids = object->createAttribute<float>("id", n, HX::Static)->writableValues();
    auto& s = object->createAttribute<float>("s", n, HX::Static)->writableValues();
    auto& t = object->createAttribute<float>("t", n, HX::Static)->writableValues();
    auto& faces = object->createAttribute<float>("faceindex", n, HX::Static)->writableValues();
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
        faces[i] = static_cast<float>(i / 50);
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 9, &rotations[9 * i]);
    }
    return object;
}

const HX::GeoObject::Ptr& points() {
    static const HX::GeoObject::Ptr prepared = spherePoints(kPointCount);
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
