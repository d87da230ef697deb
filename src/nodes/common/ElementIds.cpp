/*
 * Uses the Float "id" attribute only when it has a value for every element; otherwise indices
 * stand in.
 */
#include "nodes/common/ElementIds.h"

namespace kobu {

ElementIds::ElementIds(const HX::GeoObject& object, std::size_t elementCount) {
    auto ids = object.findAttribute<float>("id");
    if (ids && ids->values().size() >= elementCount) {
        m_attribute = std::move(ids);
        m_values = &m_attribute->values();
    }
}

}  // namespace kobu
