#pragma once

#include <cstdint>
#include <tuple>

#include <ImathMatrix.h>

namespace kobu::instance {

/// One planned copy of a source object on an element of the instanced object.
struct GeneratedInstance {
    /// trunc(id)·100 + instance number: the order of creation.
    std::int64_t sortKey = 0;
    /// The element the copy sits on, and the vertex of that element.
    std::int32_t element = 0;
    std::int32_t vertex = 0;
    /// The copy's number within its element.
    std::int32_t instanceNumber = 0;
    /// Which source object is copied.
    std::int32_t source = 0;
    /// The element's "s", "t" and id, handed on as "parent_s", "parent_t" and "parent_id".
    float parentS = 0.0f;
    float parentT = 0.0f;
    float parentId = 0.0f;
    /// Where the copy goes (p·transform).
    Imath::M44f transform;

    /// The total order of creation: the copies of each source together, each source's by
    /// sort key, with ties (equal ids) broken by element and instance number, so that the
    /// order never depends on the threads.
    bool operator<(const GeneratedInstance& other) const {
        return std::tie(source, sortKey, element, instanceNumber) <
               std::tie(other.source, other.sortKey, other.element, other.instanceNumber);
    }
};

}  // namespace kobu::instance
