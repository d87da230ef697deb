// Graph descriptions: any XML, evaluated over a one-quad mesh, must give a result or node
// errors. Memory is capped low so that a count the graph asks for is refused, not attempted.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "QuietLog.h"
#include "TestMeshes.h"
#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "geo/MemoryBudget.h"
#include "nodes/hxKobuNodeFactory.h"

namespace {

constexpr std::uint64_t kMemoryCap = 64u << 20;

HX::GeoObject::Ptr restingQuad() {
    HX::GeoObject::Ptr mesh = kobu_test::quadMesh();
    kobu_test::addRestPose(*mesh);
    return mesh;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kobu_fuzz::silenceLog();
    HX::setMemoryCap(kMemoryCap);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto graph = std::make_shared<hxKobuGraph>(createKobuNode);
    graph->addObject(restingQuad());
    graph->properties().load_buffer(data, size);
    auto context = std::make_shared<hxKobuApplicationContext>();
    context->attach(graph);
    context->evaluate(graph, 1.0f, false);
    return 0;
}
