/*
 * Gathers, once per object, the layout, ids, influence slots and total weights that strand-steered
 * fibre nodes read.
 */
#include "nodes/common/InfluencedFibres.h"

namespace kobu {

bool InfluencedFibres::build(HX::GeoObject& fibres, std::size_t count,
                             const hxKobuNode::StrandSystemState& state, std::size_t strandCount,
                             std::string& error) {
    *this = InfluencedFibres();
    if (!m_layout.build(fibres, count, error)) {
        return false;
    }
    m_ids = ElementIds(fibres, count);
    m_slots = InfluenceSlots(state, strandCount, count);
    const auto& totals = state.totalWeight;
    // Totals are kept only when there is one per fibre; otherwise totalWeight gives 0 for every
    // fibre.
    m_totalWeights = totals && totals->values().size() >= count ? &totals->values() : nullptr;
    return true;
}

}  // namespace kobu
