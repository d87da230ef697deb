/*
 * Gathers the statistics of one node evaluation into an hxKobuNodeInfo. `recordScene` adds the
 * names of the graph's scene meshes and strand systems, and `fill` adds what the output data
 * holds, the graph's numeric variables and the combined memory size. Only the two counts and
 * `memoryBytes` are reset or assigned. The name sets and export lines only grow, so calling both
 * methods, or `fill` twice, merges their entries.
 */
#include "engine/hxKobuNodeInfo.h"

#include "engine/hxKobuData.h"
#include "engine/hxKobuGraph.h"
#include "strands/hxKobuStrandSystem.h"

namespace {

// Systems of type 1 go to the second set and every other type goes to the first.
void recordStrandSystem(const hxKobuStrandSystem& system,
                        std::array<std::set<std::string>, 2>& names) {
    names[system.systemType() == 1 ? 1 : 0].insert(system.name());
}

}  // namespace

void hxKobuNodeInfo::recordScene(const hxKobuGraph& graph) {
    for (int i = 0; i < graph.sceneObjectCount(); ++i) {
        objectNames.insert(graph.sceneObject(i)->name);
    }
    for (const auto& system : graph.strandSystems()) {
        recordStrandSystem(*system, strandSystemNames);
    }
}

void hxKobuNodeInfo::fill(const hxKobuData& output, const hxKobuGraph& graph,
                          const std::vector<std::string>& localVariables) {
    // Only the counts restart here; `attributeNames`, `objectNames` and the other sets keep what
    // earlier calls added.
    fibreCount = 0;
    pointCount = 0;
    for (const auto& object : output.objects()) {
        if (object->type() == HX::Fibres) {
            // Only Fibres objects add to `fibreCount`, using their Uniform detail count, while
            // every object adds its Vertex count to `pointCount`.
            fibreCount += object->countForDetail(HX::Uniform);
        }
        pointCount += object->countForDetail(HX::Vertex);
        object->attributeNames(attributeNames);
        // Strands objects still add points and attribute names, but not their own name.
        if (object->type() != HX::Strands) {
            objectNames.insert(object->name());
        }
    }
    // The array index doubles as the object type code; an attribute "width" exported as "w" adds
    // the line "width -> w".
    for (int type = 0; type < static_cast<int>(exportLines.size()); ++type) {
        for (const std::string& attribute : output.exportedAttributes(type)) {
            exportLines[static_cast<std::size_t>(type)].push_back(
                attribute + " -> " + output.exportName(type, attribute));
        }
    }
    localVariableNames.insert(localVariables.begin(), localVariables.end());
    // Only Float and Int attributes of the graph's variables object count as graph variables.
    if (const auto variables = graph.getObject(hxKobuGraph::kVariablesObjectName)) {
        for (const auto& entry : variables->attributes()) {
            const int type = entry.second->type();
            if (type == HX::Float || type == HX::Int) {
                graphVariableNames.insert(entry.first);
            }
        }
    }
    // The output's strand system joins any that `recordScene` recorded from the graph.
    if (const auto system = output.strandSystem()) {
        recordStrandSystem(*system, strandSystemNames);
    }
    memoryBytes = output.memorySize() + graph.memorySize();
}
