#pragma once

#include <cstdint>
#include <memory>

#include "engine/SafeArithmetic.h"
#include "geo/Attribute.h"
#include "geo/GeoObject.h"

namespace kobu {

/// The identities of an object's elements (points or fibres) as nodes use them: the Float
/// attribute "id" holds them, and trunc(id) keys the element's random stream and its group
/// membership.
///
/// An object without a Float "id" that has a value for every element falls back to the
/// element index, so that elements keep distinct, repeatable streams instead of sharing one.
/// Keeps the attribute alive; reads are thread-safe.
class ElementIds {
public:
    ElementIds() = default;
    ElementIds(const HX::GeoObject& object, std::size_t elementCount);

    /// The stored id of element `index`, or the index itself.
    float value(std::size_t index) const {
        return m_values ? (*m_values)[index] : static_cast<float>(index);
    }
    /// trunc(id): the element's random-stream key and group-membership id.
    std::int32_t key(std::size_t index) const {
        return saturatingTrunc(m_values ? (*m_values)[index] : static_cast<double>(index));
    }

private:
    std::shared_ptr<HX::FloatAttribute> m_attribute;
    const std::vector<float>* m_values = nullptr;
};

}  // namespace kobu
