/*
 * Converts doubles to 32-bit integers without overflow. It also picks up an object's float "id"
 * attribute when that attribute covers every element.
 */
#include "nodes/ElementIds.h"

#include <cmath>
#include <limits>

// NaN gives 0. Values at or past either int32 limit give that limit, and all others truncate
// toward zero, so -2.7 gives -2.
std::int32_t saturatingTrunc(double value) {
    constexpr auto kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto kHighest = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(kLowest)) {
        return kLowest;
    }
    if (value >= static_cast<double>(kHighest)) {
        return kHighest;
    }
    return static_cast<std::int32_t>(value);
}

// Holding the attribute keeps the values `m_values` points at alive. A missing or too short
// attribute leaves both members untouched.
ElementIds::ElementIds(const HX::GeoObject& object, std::size_t elementCount) {
    auto ids = object.findAttribute<float>("id");
    if (ids && ids->values().size() >= elementCount) {
        m_attribute = std::move(ids);
        m_values = &m_attribute->values();
    }
}
