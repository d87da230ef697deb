// Per-vertex evaluation of a float parameter over ten million vertices: a constant, an
// expression of a per-vertex variable and a noise expression, on 1 and on 2 threads.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNode.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "engine/hxKobuNodeType.h"
#include "SharedObjectsNode.h"

namespace {

// Together these give 10,000,000 vertices; computeRange treats its range as fibres, and each fibre
// owns kVerticesPerFibre consecutive vertices.
constexpr int kFibres = 1000000;
constexpr int kVerticesPerFibre = 10;

/// Evaluates "value" at every vertex into the attribute "result".
class EvaluateNode : public hxKobuNode {
public:
    // The handle is kept so that computeRange can look up this parameter's record in the data
    // block.
    void declareParameters() override { m_value = addFloatParameter("value", 0.0f, "Value"); }
    bool beginObject() override {
        auto result = currentObject()->findAttribute<float>("result");
        // The fed object is shared between evaluations, so a "result" left by an earlier run is
        // reused rather than created again.
        if (!result) {
            result = currentObject()->createAttribute<float>("result", kFibres * kVerticesPerFibre,
                                                             HX::Static);
        }
        // computeRange writes through this raw pointer; each range writes only its own fibres'
        // vertices, so different ranges never touch the same entry.
        m_result = result->writableValues().data();
        return true;
    }
    // Fibre f covers vertices f * 10 to f * 10 + 9; e.g. the range [3, 5) writes vertices 30 to
    // 49.
    void computeRange(int begin, int end) override {
        DataBlock& block = dataBlock();
        const ParameterRecord& value = block.parameter(m_value);
        for (int fibre = begin; fibre < end; ++fibre) {
            // The block is set to the fibre and then to each vertex before scalar() is read, so
            // per-vertex variables in the expression see the current vertex.
            block.setElement(fibre);
            for (int v = fibre * kVerticesPerFibre; v < (fibre + 1) * kVerticesPerFibre; ++v) {
                block.setVertex(v);
                m_result[v] = static_cast<float>(value.scalar());
            }
        }
    }

private:
    hxKobuFloatParameter m_value;
    // Null until beginObject sets it.
    float* m_result = nullptr;
};

HX::GeoObject::Ptr makeFibres() {
    auto fibres = std::make_shared<HX::GeoObject>("fibres", HX::Fibres);
    constexpr std::size_t vertices = std::size_t(kFibres) * kVerticesPerFibre;
    fibres->createAttribute<std::int32_t>("numVertices", kFibres, HX::Static)
        ->writableValues()
        .assign(kFibres, kVerticesPerFibre);
    auto& points = fibres->createAttribute<Imath::V3f>("P", vertices, HX::Static)->writableValues();
    auto& speed = fibres->createAttribute<float>("speed", vertices, HX::Static)->writableValues();
    for (std::size_t v = 0; v < vertices; ++v) {
        // Points lie on a grid of 1000 columns spaced 0.01, and speed is v % 97 (0 to 96); e.g. v
        // = 1234 gives P = (2.34, 0.01, 0) and speed 70.
        points[v] = Imath::V3f(static_cast<float>(v % 1000) * 0.01f,
                               static_cast<float>(v / 1000) * 0.01f, 0.0f);
        speed[v] = static_cast<float>(v % 97);
    }
    return fibres;
}

void evaluateParameter(benchmark::State& state, const char* expression) {
    // Static, so the ten million vertices are built once and shared by every case and iteration;
    // the lambda below can use it without capturing it.
    static const HX::GeoObject::Ptr fibres = makeFibres();
    // Limits TBB to range(0) threads until this function returns.
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(state.range(0)));
    auto graph =
        std::make_shared<hxKobuGraph>([](const std::string& type) -> std::shared_ptr<hxKobuNode> {
            if (type == "feed") {
                return kobu_bench::SharedObjectsNode::make(type, {fibres});
            }
            // Built once; any type other than "feed" or "evaluate" gets nullptr.
            static const hxKobuNodeType kEvaluate{"evaluate", modifierNode().inputs(1, 1),
                                                  makeNode<EvaluateNode>};
            return type == kEvaluate.name ? kEvaluate.create() : nullptr;
        });
    // The expression is placed inside a quoted XML attribute, so it must not contain a double
    // quote.
    const std::string xml =
        std::string(R"(<kobu root="evaluate"/><feed type="feed"><id value="1"/></feed>
        <evaluate type="evaluate"><id value="2"/><input0 value="1"/><value value=")") +
        expression + "\"/></evaluate>";
    graph->properties().load_string(xml.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(graph->evaluate());
    }
    // Items are vertices, so the reported rate is vertices evaluated per second.
    state.SetItemsProcessed(state.iterations() * kFibres * kVerticesPerFibre);
}

}  // namespace

BENCHMARK_CAPTURE(evaluateParameter, constant, "0.5")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(evaluateParameter, vertexVariable, "$speed * 2 + 1")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(evaluateParameter, noise, "noise($P * 3)")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
