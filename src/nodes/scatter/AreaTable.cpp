#include "nodes/scatter/AreaTable.h"

#include <algorithm>
#include <limits>

#include "geo/GeoTriMeshFn.h"

namespace kobu::scatter {

namespace {

bool inFaceSet(const std::set<int>& faceSet, std::int64_t faceId) {
    return faceId >= std::numeric_limits<int>::min() && faceId <= std::numeric_limits<int>::max() &&
           faceSet.count(static_cast<int>(faceId)) != 0;
}

}  // namespace

void AreaTable::build(const HX::GeoTriMeshFn& surface, const std::set<int>* faceSet) {
    clear();
    const std::size_t count = surface.triangleCount();
    m_eligible.assign(count, 0);
    for (std::size_t t = 0; t < count; ++t) {
        if (faceSet && !inFaceSet(*faceSet, surface.triangle(t).faceId)) {
            continue;
        }
        m_eligible[t] = 1;
        m_totalArea += surface.triangleArea(t);
        m_runningTotals.push_back(m_totalArea);
        m_triangles.push_back(static_cast<std::int32_t>(t));
    }
    // A surface without area gets no candidates, so its table is never picked from; leaving
    // it unnormalised keeps NaNs out of it.
    if (m_totalArea > 0.0f) {
        for (float& total : m_runningTotals) {
            total /= m_totalArea;
        }
    }
}

void AreaTable::clear() {
    m_runningTotals.clear();
    m_triangles.clear();
    m_eligible.clear();
    m_totalArea = 0.0f;
}

std::int32_t AreaTable::pick(float r) const {
    const auto found = std::lower_bound(m_runningTotals.begin(), m_runningTotals.end(), r);
    const auto slot = static_cast<std::size_t>(found - m_runningTotals.begin());
    // The last total is exactly 1 and r stays below it; the clamp only guards the contract.
    return m_triangles[std::min(slot, m_triangles.size() - 1)];
}

}  // namespace kobu::scatter
