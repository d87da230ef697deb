/*
 * Builds per-fibre tables for the chosen layout: where each fibre's attribute values start, how
 * many it has, and its first vertex. The count-only constructor leaves the tables empty, so the
 * accessors fall back to element i having value i at vertex i.
 */
#include "nodes/attribute/ValueSlots.h"

#include "geo/LargeArray.h"

namespace kobu::attribute {

ValueSlots::ValueSlots(const FibreSpans& spans, std::size_t fibreCount, Layout layout) {
    HX::resizeLargeArray(m_firsts, fibreCount);
    HX::resizeLargeArray(m_counts, fibreCount);
    HX::resizeLargeArray(m_vertexFirsts, fibreCount);
    std::size_t next = 0;
    for (std::size_t f = 0; f < fibreCount; ++f) {
        const std::size_t vertices = spans.count(f);
        m_vertexFirsts[f] = spans.first(f);
        switch (layout) {
            case PerElement:
                // Without a vertex there is nothing to evaluate the fibre's value at.
                m_firsts[f] = f;
                m_counts[f] = vertices > 0 ? 1 : 0;
                break;
            case PerVertex:
                m_firsts[f] = spans.first(f);
                m_counts[f] = vertices;
                break;
            case PerVarying:
                // Varying values are packed back to back. Fibres of 4, 1 and 5 vertices get starts
                // 0, 2, 2 and counts 2, 0, 3.
                m_firsts[f] = next;
                m_counts[f] = vertices > 2 ? vertices - 2 : 0;
                break;
        }
        next += m_counts[f];
    }
    // Per-vertex values are indexed by vertex number, so their total is the spans' vertex count
    // rather than a sum.
    m_valueCount = layout == PerElement  ? fibreCount
                   : layout == PerVertex ? spans.vertexCount()
                                         : next;
}

ValueSlots::ValueSlots(std::size_t valueCount) : m_valueCount(valueCount) {}

}  // namespace kobu::attribute
