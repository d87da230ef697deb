#pragma once

#include <memory>
#include <string>

#include "geo/AttributeBase.h"

namespace kobu::instance {

/// An attribute of the instanced object whose value at the element (or at the vertex) a copy
/// sits on is handed on to every element of the copy.
struct InheritedAttribute {
    std::string name;
    std::shared_ptr<HX::AttributeBase> attribute;
    /// Indexed by the copy's vertex rather than its element.
    bool perVertex = false;
};

}  // namespace kobu::instance
