#pragma once

#include <cstddef>
#include <vector>

#include "nodes/common/FibreSpans.h"

namespace kobu::attribute {

/// Where the values of a user attribute lie for each element of an object, by detail class:
/// one value per element ("Uniform"), one per vertex of a fibre ("Vertex"), one per varying
/// position, n − 2 for a fibre of n vertices ("Varying"), and which vertex each value is
/// evaluated at.
///
/// A fibre of fewer than 2 vertices has no varying values rather than a negative count, and a
/// fibre without vertices fills no value (its uniform value stays 0). An element past the
/// attribute's values gets none. Reads are thread-safe.
class ValueSlots {
public:
    enum Layout { PerElement, PerVertex, PerVarying };

    ValueSlots() = default;
    /// Values of the fibres of `spans` laid out by `layout`.
    ValueSlots(const FibreSpans& spans, std::size_t fibreCount, Layout layout);
    /// `valueCount` values of an object without fibres: element i has value i, at vertex i.
    explicit ValueSlots(std::size_t valueCount);

    /// The number of values of the attribute.
    std::size_t valueCount() const { return m_valueCount; }
    /// The index of element `element`'s first value.
    std::size_t first(std::size_t element) const {
        return m_firsts.empty() ? element : m_firsts[element];
    }
    /// How many values element `element` has.
    std::size_t count(std::size_t element) const {
        return m_counts.empty() ? (element < m_valueCount ? 1 : 0) : m_counts[element];
    }
    /// The vertex the element's value number `slot` is evaluated at.
    std::size_t vertex(std::size_t element, std::size_t slot) const {
        return (m_vertexFirsts.empty() ? element : m_vertexFirsts[element]) + slot;
    }

private:
    std::vector<std::size_t> m_firsts;
    std::vector<std::size_t> m_counts;
    std::vector<std::size_t> m_vertexFirsts;
    std::size_t m_valueCount = 0;
};

}  // namespace kobu::attribute
