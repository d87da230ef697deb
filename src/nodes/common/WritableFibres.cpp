/*
 * Checks, once per object, that "P" covers every fibre's vertices, and keeps the positions and
 * fibre ids for the workers.
 */
#include "nodes/common/WritableFibres.h"

#include "nodes/common/RequiredValues.h"

namespace kobu {

bool WritableFibres::read(HX::GeoObject& fibres, std::size_t fibreCount, std::string& problem) {
    if (!m_spans.read(fibres, fibreCount, problem)) {
        return false;
    }
    m_points = requiredValues<Imath::V3f>(fibres, "P", m_spans.vertexCount(), problem);
    if (!m_points) {
        return false;
    }
    m_ids = ElementIds(fibres, fibreCount);
    return true;
}

}  // namespace kobu
