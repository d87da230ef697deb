// Evaluates a graph that is one long chain: an import of a quad followed by n width nodes.
// The nodes have almost nothing to do, so the time is the graph's own cost of finding and
// following connections, which must grow linearly with n (compare the times per node).

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "../tests/fixtures/TestMeshes.h"
#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "nodes/hxKobuNodeFactory.h"

namespace {

std::string chainGraph(int length) {
    std::string xml = "<kobu root=\"w" + std::to_string(length) + "\"/>" +
                      R"(<w0 type="import"><id value="0"/><geometry value="quad"/></w0>)";
    for (int i = 1; i <= length; ++i) {
        const std::string name = "w" + std::to_string(i);
        xml += "<" + name + " type=\"width\"><id value=\"" + std::to_string(i) +
               "\"/><input0 value=\"" + std::to_string(i - 1) + "\"/></" + name + ">";
    }
    return xml;
}

void BM_ChainEvaluation(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    auto graph = std::make_shared<hxKobuGraph>(createKobuNode);
    graph->addObject(kobu_test::quadMesh());
    graph->properties().load_string(chainGraph(length).c_str());
    auto context = std::make_shared<hxKobuApplicationContext>();
    context->attach(graph);
    for (auto _ : state) {
        benchmark::DoNotOptimize(context->evaluate(graph, 1.0f, false));
    }
    if (graph->hasErrors()) {
        state.SkipWithError(graph->errorText().c_str());
    }
    state.SetComplexityN(length);
}
BENCHMARK(BM_ChainEvaluation)
    ->RangeMultiplier(2)
    ->Range(1000, 8000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
