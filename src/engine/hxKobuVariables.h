#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/hxKobuAttrVar.h"
#include "engine/hxKobuLocalVar.h"

namespace HX {
class GeoObject;
}

/// Attribute variables by name, as bound for one object on one thread.
using hxKobuAttrVarMap = std::map<std::string, std::shared_ptr<hxKobuAttrVar>>;
/// Local variables by name, as set by the node while it computes.
using hxKobuLocalVarMap = std::map<std::string, std::shared_ptr<hxKobuLocalVar>>;

/// Adds one variable per Int, Float, Vector and Color attribute of `object` to `variables`,
/// keyed by attribute name and replacing an earlier entry of that name. Matrix attributes are
/// not bound. The variables refer to the attributes' current values, which must stay alive
/// and unresized while the variables are used.
/// Nothing is read from the attributes until a variable is moved to an element.
void bindAttributes(const HX::GeoObject& object, hxKobuAttrVarMap& variables);

/// Moves every variable that has values to its first one, for variables that keep one value
/// throughout, such as the graph's.
void loadFirstValues(const hxKobuAttrVarMap& variables);
