#pragma once

#include <cstddef>
#include <string>

#include <boost/format.hpp>

#include "geo/GeoObject.h"

namespace kobu {

/// The writable values of attribute `name` (element type `T`) of `object` when it holds at
/// least `count` of them, so that a node can index them without further checks; otherwise
/// null, with `problem` saying what is missing.
template <typename T>
T* requiredValues(HX::GeoObject& object, const std::string& name, std::size_t count,
                  std::string& problem) {
    const auto attribute = object.findAttribute<T>(name);
    if (!attribute || attribute->values().size() < count) {
        problem = boost::str(boost::format("Object %1% needs an attribute \"%2%\" of %3% values.") %
                             object.name() % name % count);
        return nullptr;
    }
    return attribute->writableValues().data();
}

}  // namespace kobu
