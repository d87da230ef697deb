#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "geo/ObjectType.h"

class hxKobuData;
class hxKobuGraph;

/// Statistics of one evaluation of a node, for hosts that show them.
struct hxKobuNodeInfo {
    float computeSeconds = 0.0f;
    /// The part of `computeSeconds` spent computing guide influences.
    float influenceSeconds = 0.0f;
    std::int64_t fibreCount = 0;
    std::int64_t pointCount = 0;
    /// Per object type code, "attribute -> export name" lines of the output's export map.
    std::array<std::vector<std::string>, HX::kObjectTypeCount> exportLines;
    std::set<std::string> attributeNames;
    std::set<std::string> localVariableNames;
    std::set<std::string> graphVariableNames;
    std::set<std::string> objectNames;
    /// Strand systems reachable from the output, by system type 0 and 1.
    std::array<std::set<std::string>, 2> strandSystemNames;
    std::uint64_t memoryBytes = 0;

    /// Records the graph's prepared scene meshes and strand systems: what a node without input
    /// has to start from.
    void recordScene(const hxKobuGraph& graph);

    /// Records what `output` holds; `localVariables` are the node's own variable names.
    void fill(const hxKobuData& output, const hxKobuGraph& graph,
              const std::vector<std::string>& localVariables);
};
