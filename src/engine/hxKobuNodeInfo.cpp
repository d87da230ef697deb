#include "engine/hxKobuNodeInfo.h"

#include "engine/hxKobuData.h"
#include "engine/hxKobuGraph.h"
#include "strands/hxKobuStrandSystem.h"

void hxKobuNodeInfo::fill(const hxKobuData& output, const hxKobuGraph& graph,
                          const std::vector<std::string>& localVariables) {
    fibreCount = 0;
    pointCount = 0;
    for (const auto& object : output.objects()) {
        if (object->type() == HX::Fibres) {
            fibreCount += object->countForDetail(HX::Uniform);
        }
        pointCount += object->countForDetail(HX::Vertex);
        object->attributeNames(attributeNames);
        if (object->type() != HX::Strands) {
            objectNames.insert(object->name());
        }
    }
    for (int type = 0; type < static_cast<int>(exportLines.size()); ++type) {
        for (const std::string& attribute : output.exportedAttributes(type)) {
            exportLines[static_cast<std::size_t>(type)].push_back(
                attribute + " -> " + output.exportName(type, attribute));
        }
    }
    localVariableNames.insert(localVariables.begin(), localVariables.end());
    if (const auto variables = graph.getObject(hxKobuGraph::kVariablesObjectName)) {
        for (const auto& entry : variables->attributes()) {
            const int type = entry.second->type();
            if (type == HX::Float || type == HX::Int) {
                graphVariableNames.insert(entry.first);
            }
        }
    }
    if (const auto system = output.strandSystem()) {
        const int type = system->systemType() == 1 ? 1 : 0;
        strandSystemNames[static_cast<std::size_t>(type)].insert(system->name());
    }
    memoryBytes = output.memorySize() + graph.memorySize();
}
