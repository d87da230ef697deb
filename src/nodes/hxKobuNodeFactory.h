#pragma once

#include <memory>
#include <string>
#include <vector>

class hxKobuNode;
struct hxKobuNodeType;

/// The row of the node-type table for a type name, or null for a name that is not a node type.
const hxKobuNodeType* findKobuNodeType(const std::string& typeName);

/// Makes the node of a type name ("grow", "scatter", ...), or returns empty for a name that
/// is not a node type or whose type is not available in this build. This is the factory the
/// exporter gives its graphs.
std::shared_ptr<hxKobuNode> createKobuNode(const std::string& typeName);

/// Every node type name, in the order the factory tests them.
const std::vector<std::string>& kobuNodeTypeNames();
