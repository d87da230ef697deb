/*
 * Binds a strand system state's influence index and weight arrays for the inline visit and blend.
 * Binding happens only when both arrays exist and each holds kSlots entries for every element;
 * otherwise the pointers stay null and every visit returns at once.
 */
#include "engine/InfluenceSlots.h"

#include <algorithm>

namespace kobu {

InfluenceSlots::InfluenceSlots(const hxKobuNode::StrandSystemState& state, std::size_t strandCount,
                               std::size_t elementCount)
    : m_used(std::min(kSlots, strandCount)), m_strandCount(strandCount) {
    const std::size_t needed = kSlots * elementCount;
    if (state.indices && state.weights && state.indices->values().size() >= needed &&
        state.weights->values().size() >= needed) {
        m_indices = &state.indices->values();
        m_weights = &state.weights->values();
    }
}

}  // namespace kobu
