#pragma once

#include <array>
#include <cstddef>

#include "engine/InfluenceSlots.h"
#include "nodes/common/StrandWeight.h"
#include "strands/hxKobuStrandSystem.h"

namespace kobu {

/// The influences of one element gathered from its slots into a small array, in slot order,
/// for code that walks them more than once or needs the first one. Lives on a worker's stack;
/// collecting allocates nothing.
class InfluenceList {
public:
    /// Replaces the list with the used slots of `element`.
    void collect(const InfluenceSlots& slots, std::size_t element) {
        m_count = 0;
        slots.visit(element, [this](std::size_t strand, float weight) {
            m_entries[m_count++] = StrandWeight{strand, weight};
        });
    }

    const StrandWeight* data() const { return m_entries.data(); }
    std::size_t size() const { return m_count; }

private:
    std::array<StrandWeight, hxKobuStrandSystem::kInfluenceSlots> m_entries;
    std::size_t m_count = 0;
};

}  // namespace kobu
