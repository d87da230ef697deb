#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/InfluenceSlots.h"
#include "engine/hxKobuNode.h"
#include "geo/GeoObject.h"
#include "nodes/common/ElementIds.h"
#include "nodes/common/FibreLayout.h"

namespace kobu {

/// What a node that steers fibres by a strand system reads of the current fibres object: the
/// fibres' layout, their ids, and their guide influences with each fibre's total weight.
/// Built once per object on the evaluating thread; reads are thread-safe.
class InfluencedFibres {
public:
    /// Reads `fibres` (`count` fibres) and the influences `state` holds for a strand system of
    /// `strandCount` strands. Returns false, with the reason in `error`, when the fibres do not
    /// fit their points.
    bool build(HX::GeoObject& fibres, std::size_t count, const hxKobuNode::StrandSystemState& state,
               std::size_t strandCount, std::string& error);

    const FibreLayout& layout() const { return m_layout; }
    const ElementIds& ids() const { return m_ids; }
    const InfluenceSlots& slots() const { return m_slots; }
    /// The total influence weight of fibre `fibre`; 0 when the object has no influences.
    float totalWeight(std::size_t fibre) const {
        return m_totalWeights ? (*m_totalWeights)[fibre] : 0.0f;
    }

private:
    FibreLayout m_layout;
    ElementIds m_ids;
    InfluenceSlots m_slots;
    const std::vector<float>* m_totalWeights = nullptr;
};

}  // namespace kobu
