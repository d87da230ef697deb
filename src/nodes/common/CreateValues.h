#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "geo/Attribute.h"
#include "geo/AttributeBase.h"
#include "geo/GeoObject.h"
#include "geo/LargeArray.h"

namespace kobu {

/// Creates (or, for a sampled attribute, reuses) attribute `name` of `object` and sizes its
/// values at the current time to `count`; `internal` hides it from renderers. Returns the
/// values for the node to fill.
template <typename T>
std::vector<T>& createValues(HX::GeoObject& object, const std::string& name, std::size_t count,
                             int temporalType, bool internal = false) {
    const auto attribute = object.createAttribute<T>(name, 0, temporalType);
    if (internal) {
        attribute->setFlags(attribute->flags() | HX::AttributeBase::kInternalFlag);
    }
    std::vector<T>& values = attribute->writableValues();
    HX::resizeLargeArray(values, count);
    return values;
}

}  // namespace kobu
