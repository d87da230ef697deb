#pragma once

#include <string>
#include <utility>
#include <vector>

#include "geo/GeoObject.h"

namespace HX {

/// Makes `name` a static attribute of `object` holding `values`, replacing any attribute of
/// that name.
template <typename T>
void setStaticAttribute(GeoObject& object, const std::string& name, std::vector<T> values) {
    object.createAttribute<T>(name, 0, Static)->writableValues() = std::move(values);
}

}  // namespace HX
