#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include <ImathVec.h>

#include "engine/hxKobuNodeDataBlock.h"

namespace kobu {

/// A worker's view of the parameters a node reads at every vertex: when none of them can
/// change from vertex to vertex they are evaluated once, and reading them is free; otherwise
/// each read binds the vertex and evaluates them all, in order.
template <std::size_t Count>
class VertexParameters {
public:
    using Values = std::array<Imath::V3f, Count>;

    /// The parameters in `slots` (of the node `block` computes), in that order.
    VertexParameters(hxKobuNode::DataBlock& block, const std::array<int, Count>& slots)
        : m_block(block) {
        for (std::size_t k = 0; k < Count; ++k) {
            m_records[k] = &block.parameter(slots[k]);
        }
        m_constant = std::all_of(m_records.begin(), m_records.end(),
                                 [](const auto* record) { return record->isConstant(); });
        evaluate();
    }

    /// The values at object vertex `vertex`, in record order; scalars in x.
    const Values& at(int vertex) const {
        if (!m_constant) {
            m_block.setVertex(vertex);
            evaluate();
        }
        return m_values;
    }

private:
    void evaluate() const {
        for (std::size_t k = 0; k < Count; ++k) {
            const double* value = m_records[k]->evaluate();
            m_values[k] = Imath::V3f(static_cast<float>(value[0]), static_cast<float>(value[1]),
                                     static_cast<float>(value[2]));
        }
    }

    hxKobuNode::DataBlock& m_block;
    std::array<const hxKobuNode::ParameterRecord*, Count> m_records{};
    bool m_constant = true;
    mutable Values m_values;
};

/// The slots of a node's parameter handles, in order, for `VertexParameters`.
template <typename Handle, std::size_t Count>
std::array<int, Count> slotsOf(const std::array<Handle, Count>& handles) {
    std::array<int, Count> slots{};
    for (std::size_t k = 0; k < Count; ++k) {
        slots[k] = handles[k]->slot();
    }
    return slots;
}

}  // namespace kobu
