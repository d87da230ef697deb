#pragma once

#include <memory>

#include "engine/hxKobuNodeTraits.h"

class hxKobuNode;

/// One row of a node-type table: the type name the graph format stores, what the type is, and
/// how to make one. A row without a maker names a type this build does not implement.
struct hxKobuNodeType {
    using Maker = std::shared_ptr<hxKobuNode> (*)();

    const char* name;
    hxKobuNodeTraits traits;
    Maker make;

    /// A node of this type with its name and traits given, or empty without a maker.
    std::shared_ptr<hxKobuNode> create() const;
};

/// The maker of node class `Node`, for table rows.
template <typename Node>
std::shared_ptr<hxKobuNode> makeNode() {
    return std::make_shared<Node>();
}
