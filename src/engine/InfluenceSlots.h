#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/hxKobuNode.h"
#include "strands/hxKobuStrandSystem.h"

namespace kobu {

/// Read access to the guide-influence slots the node base computed for the current object:
/// up to 9 (strand index, weight) pairs per element, and the guide-weighted blends of
/// per-strand values that nodes build from them.
///
/// Only the first min(9, strand count) slots of an element are visited, and a slot whose
/// strand index lies outside the strand system is skipped: the slots may come from an earlier
/// node or a file, and must never index past the per-strand arrays. An object without slots
/// (it had no "Pref" and "Nref", or the arrays are short) has no influences, as if every weight
/// were 0. Reads are thread-safe; keep the node's state alive while it is used.
class InfluenceSlots {
public:
    /// Σ weight · value over an element's slots, and Σ weight.
    struct Blend {
        float sum = 0.0f;
        float totalWeight = 0.0f;
    };

    InfluenceSlots() = default;
    /// Slots of `elementCount` elements of a strand system of `strandCount` strands; arrays
    /// too short for that many elements count as missing.
    InfluenceSlots(const hxKobuNode::StrandSystemState& state, std::size_t strandCount,
                   std::size_t elementCount);

    /// Calls `visit(strand, weight)` for each used slot of `element`, in slot order.
    template <typename Visit>
    void visit(std::size_t element, Visit&& visit) const {
        if (!m_indices) {
            return;
        }
        const std::size_t first = element * kSlots;
        for (std::size_t j = 0; j < m_used; ++j) {
            const std::int32_t strand = (*m_indices)[first + j];
            if (strand >= 0 && static_cast<std::size_t>(strand) < m_strandCount) {
                visit(static_cast<std::size_t>(strand), (*m_weights)[first + j]);
            }
        }
    }

    /// The blend of the per-strand `values` for `element`; strands past the end of `values`
    /// count as `fallback`.
    Blend blend(std::size_t element, const std::vector<float>& values, float fallback) const {
        Blend result;
        visit(element, [&](std::size_t strand, float weight) {
            result.sum += weight * (strand < values.size() ? values[strand] : fallback);
            result.totalWeight += weight;
        });
        return result;
    }

private:
    static constexpr std::size_t kSlots = hxKobuStrandSystem::kInfluenceSlots;

    const std::vector<std::int32_t>* m_indices = nullptr;
    const std::vector<float>* m_weights = nullptr;
    std::size_t m_used = 0;
    std::size_t m_strandCount = 0;
};

}  // namespace kobu
