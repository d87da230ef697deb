/*
 * Holds the one table that maps node type names to their traits and makers, and answers lookups
 * against it. findKobuNodeType scans the rows in order and returns the first whose name matches,
 * createKobuNode builds a node from that row, and kobuNodeTypeNames lists every name in table
 * order.
 */
#include "nodes/hxKobuNodeFactory.h"

#include "engine/hxKobuNode.h"
#include "engine/hxKobuNodeType.h"
#include "nodes/hxKobuAttribute.h"
#include "nodes/hxKobuBend.h"
#include "nodes/hxKobuBlend.h"
#include "nodes/hxKobuClumping.h"
#include "nodes/hxKobuComb.h"
#include "nodes/hxKobuConvert.h"
#include "nodes/hxKobuCurl.h"
#include "nodes/hxKobuDirection.h"
#include "nodes/hxKobuDisplacement.h"
#include "nodes/hxKobuGroup.h"
#include "nodes/hxKobuGrow.h"
#include "nodes/hxKobuGuide.h"
#include "nodes/hxKobuImport.h"
#include "nodes/hxKobuInstance.h"
#include "nodes/hxKobuMerge.h"
#include "nodes/hxKobuMotion.h"
#include "nodes/hxKobuReference.h"
#include "nodes/hxKobuScatter.h"
#include "nodes/hxKobuScraggle.h"
#include "nodes/hxKobuShader.h"
#include "nodes/hxKobuTexture.h"
#include "nodes/hxKobuTransform.h"
#include "nodes/hxKobuWidth.h"

namespace {

using HX::Feather;
using HX::Fibres;
using HX::Mesh;
using HX::Particles;

// The object-type set that the fibre-only rows share.
const hxKobuObjectTypes kFibres{Fibres};

// The one table of node types, in the order of the graph format's type list. A row without a
// maker names a type this build does not implement yet: the graph reports a node of that type
// as an error.
// clang-format off
const hxKobuNodeType kNodeTypes[] = {
    {"grow", generatorNode().inputs(1, 2).createsOutput().accepts({Particles}).labels({"Source Points"}), makeNode<hxKobuGrow>},
    {"width", modifierNode().inputs(1, 2).accepts(kFibres), makeNode<hxKobuWidth>},
    {"group", modifierNode().inputs(1, 2), makeNode<hxKobuGroup>},
    {"merge", modifierNode().inputs(1, 2).buildsWholeOutput().labels({"Input 0", "Input 1"}), makeNode<hxKobuMerge>},
    {"comb", modifierNode().inputs(2, 2).accepts(kFibres), makeNode<hxKobuComb>},
    {"convert", modifierNode().inputs(1, 2).createsOutput().buildsWholeOutput().labels({"To Convert", "Reference Geometry"}), makeNode<hxKobuConvert>},
    {"clumping", modifierNode().inputs(2, 2).accepts(kFibres).labels({"Input", "Clump Sources"}), makeNode<hxKobuClumping>},
    {"blend", modifierNode().inputs(2, 2).accepts(kFibres), makeNode<hxKobuBlend>},
    {"guide", modifierNode().inputs(2, 2).accepts(kFibres), makeNode<hxKobuGuide>},
    {"scatter", generatorNode().inputs(1, 2).createsOutput().accepts({Mesh}), makeNode<hxKobuScatter>},
    {"import", inputNode().createsOutput().buildsWholeOutput(), makeNode<hxKobuImport>},
    {"bend", modifierNode().inputs(1, 1).accepts(kFibres), makeNode<hxKobuBend>},
    {"scraggle", modifierNode().inputs(1, 1).accepts(kFibres), makeNode<hxKobuScraggle>},
    {"shader", modifierNode().inputs(1, 1).accepts(kFibres), makeNode<hxKobuShader>},
    {"attribute", modifierNode().inputs(1, 2).accepts({Particles, Fibres, Feather}), makeNode<hxKobuAttribute>},
    {"transform", modifierNode().inputs(1, 1).labels({"Input 0"}), makeNode<hxKobuTransform>},
    {"instance", generatorNode().inputs(2, 2).createsOutput().accepts({Mesh, Particles, Fibres}).labels({"Input 0", "Input 1"}).locals({"instanceNum", "istanceCount", "vertexNum", "vertexCount"}), makeNode<hxKobuInstance>},
    {"direction", modifierNode().inputs(1, 1).accepts(kFibres), makeNode<hxKobuDirection>},
    {"displacement", modifierNode().inputs(1, 1).accepts({Particles, Fibres}).labels({"Input 0"}), makeNode<hxKobuDisplacement>},
    {"texture", modifierNode().inputs(1, 1).accepts({Mesh, Particles, Fibres}).unboundFor({Mesh}), makeNode<hxKobuTexture>},
    {"reference", inputNode().createsOutput().buildsWholeOutput(), makeNode<hxKobuReference>},
    {"motion", modifierNode().inputs(1, 1).accepts(kFibres), makeNode<hxKobuMotion>},
    {"curl", modifierNode().inputs(1, 1).accepts(kFibres), makeNode<hxKobuCurl>},
};
// clang-format on

}  // namespace

const hxKobuNodeType* findKobuNodeType(const std::string& typeName) {
    // A linear scan of the table, in which the first row with an exact, case-sensitive name match
    // wins.
    for (const hxKobuNodeType& type : kNodeTypes) {
        if (typeName == type.name) {
            // Points into the static table, so the pointer stays valid for the whole program.
            return &type;
        }
    }
    return nullptr;
}

std::shared_ptr<hxKobuNode> createKobuNode(const std::string& typeName) {
    const hxKobuNodeType* type = findKobuNodeType(typeName);
    // Null for an unknown name. Otherwise the row's create gives the node.
    return type ? type->create() : nullptr;
}

const std::vector<std::string>& kobuNodeTypeNames() {
    // A function-local static, built on the first call and initialised once even under concurrent
    // first calls. Later calls return the same vector.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const hxKobuNodeType& type : kNodeTypes) {
            result.emplace_back(type.name);
        }
        return result;
    }();
    return names;
}
