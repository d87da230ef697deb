#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "geo/ObjectType.h"

/// What a node is for: written to its "graph_type" attribute and choosing its default colour.
enum class hxKobuNodeCategory : int { Input = 2, Generator = 3, Modifier = 4 };

/// A set of object type codes.
class hxKobuObjectTypes {
public:
    /// The empty set.
    hxKobuObjectTypes() = default;
    hxKobuObjectTypes(std::initializer_list<HX::ObjectType> types);
    /// Every object type.
    static hxKobuObjectTypes all();

    bool contains(int type) const {
        return type >= 0 && type < HX::kObjectTypeCount && (m_bits >> type & 1u) != 0;
    }

private:
    std::uint32_t m_bits = 0;
};

/// What a node type is, as opposed to what it does: its category, its input ports, whether it
/// makes a new output, which objects its per-object driver visits and what its ports are
/// called. One value per type, held in the node-type table and read by the node base, so that
/// a node type overrides only behaviour.
///
/// Written as a chain in the table: `generator().inputs(1, 2).createsOutput()`.
struct hxKobuNodeTraits {
    hxKobuNodeCategory category = hxKobuNodeCategory::Modifier;
    int requiredInputs = 0;
    int inputPorts = 0;
    /// Works on a new container (derived from input 0's data) instead of input 0's in place.
    bool makesOutput = false;
    /// Fills its output in `buildOutput` instead of being driven object by object.
    bool buildsOutput = false;
    /// The objects of input 0 the per-object driver hands to the node.
    hxKobuObjectTypes acceptedTypes = hxKobuObjectTypes::all();
    /// Object types for which the driver binds no variables and compiles no expressions.
    hxKobuObjectTypes unboundTypes;
    /// The input ports' labels; ports past the list have an empty label.
    std::vector<std::string> inputLabels = {"Input"};
    /// The variables the node sets itself while it computes.
    std::vector<std::string> localVariables;

    hxKobuNodeTraits inputs(int required, int ports) const;
    hxKobuNodeTraits createsOutput() const;
    hxKobuNodeTraits buildsWholeOutput() const;
    hxKobuNodeTraits accepts(hxKobuObjectTypes types) const;
    hxKobuNodeTraits unboundFor(hxKobuObjectTypes types) const;
    hxKobuNodeTraits labels(std::vector<std::string> names) const;
    hxKobuNodeTraits locals(std::vector<std::string> names) const;

    /// The label of input `port`.
    std::string inputLabel(int port) const;
};

/// The traits every node type starts from, by category.
hxKobuNodeTraits inputNode();
hxKobuNodeTraits generatorNode();
hxKobuNodeTraits modifierNode();
