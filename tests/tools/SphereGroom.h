#pragma once

// A fur file holding a sphere and a small groom (import -> scatter -> grow -> width), for
// end-to-end runs of the tools.

#include <string>

#include "../fixtures/TestMeshes.h"
#include "cache/CacheWriter.h"
#include "geo/GeoContainer.h"

namespace kobu_test {

inline const char* sphereGroomGraph() {
    return R"(<kobu root="width1" seed="3" graph_owner="furShape"/>
    <import1 type="import"><id value="1"/><geometry value="sphere"/></import1>
    <scatter1 type="scatter"><id value="2"/><input0 value="1"/><densityMultiplier value="300"/></scatter1>
    <grow1 type="grow"><id value="3"/><input0 value="2"/><lengthMin value="0.5"/><lengthMax value="1.5"/></grow1>
    <width1 type="width"><id value="4"/><input0 value="3"/><baseWidth value="0.02"/><tipWidth value="0.01"/></width1>)";
}

/// Writes the sphere groom (or the sphere with `graph`) as a fur file at `path`.
inline bool writeSphereGroom(const std::string& path, const char* graph = sphereGroomGraph()) {
    HX::GeoContainer container;
    container.addObject(uvSphereMesh(16, 24));
    container.properties().load_string(graph);
    return HX::writeCacheFile(path, container);
}

}  // namespace kobu_test
