#include "nodes/hxKobuNodeFactory.h"

#include "engine/hxKobuNode.h"
#include "nodes/hxKobuGrow.h"
#include "nodes/hxKobuImport.h"
#include "nodes/hxKobuScatter.h"
#include "nodes/hxKobuWidth.h"

namespace {

using Maker = std::shared_ptr<hxKobuNode> (*)();

template <typename Node>
std::shared_ptr<hxKobuNode> make() {
    return std::make_shared<Node>();
}

struct NodeType {
    const char* name;
    /// Empty while the type has no implementation in this build.
    Maker make;
};

// The one table of node types. A type without a maker yields no node, which the graph
// treats as an unconnected input.
const NodeType kNodeTypes[] = {
    {"grow", make<hxKobuGrow>}, {"width", make<hxKobuWidth>},    {"group", nullptr},
    {"merge", nullptr},     {"comb", nullptr},     {"convert", nullptr},
    {"clumping", nullptr},  {"blend", nullptr},    {"guide", nullptr},
    {"scatter", make<hxKobuScatter>},   {"import", make<hxKobuImport>},   {"bend", nullptr},
    {"scraggle", nullptr},  {"shader", nullptr},   {"attribute", nullptr},
    {"transform", nullptr}, {"instance", nullptr}, {"direction", nullptr},
    {"displacement", nullptr}, {"texture", nullptr}, {"reference", nullptr},
    {"motion", nullptr},    {"curl", nullptr},
};

}  // namespace

std::shared_ptr<hxKobuNode> createKobuNode(const std::string& typeName) {
    for (const NodeType& type : kNodeTypes) {
        if (typeName == type.name) {
            return type.make ? type.make() : nullptr;
        }
    }
    return nullptr;
}

const std::vector<std::string>& kobuNodeTypeNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const NodeType& type : kNodeTypes) {
            result.emplace_back(type.name);
        }
        return result;
    }();
    return names;
}
