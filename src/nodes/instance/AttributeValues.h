#pragma once

#include <cstddef>

#include "geo/Attribute.h"
#include "geo/AttributeType.h"

namespace kobu::instance {

/// How many values `attribute` holds at its current time, whatever its element type.
inline std::size_t valueCount(const HX::AttributeBase& attribute) {
    std::size_t count = 0;
    HX::dispatchAttributeType(attribute.type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        count = static_cast<const HX::Attribute<T>&>(attribute).values().size();
    });
    return count;
}

/// The bytes of one value of element type code `type`; 0 for an unknown code.
inline std::size_t valueSize(int type) {
    std::size_t size = 0;
    HX::dispatchAttributeType(type, [&](auto tag) { size = sizeof(typename decltype(tag)::type); });
    return size;
}

}  // namespace kobu::instance
