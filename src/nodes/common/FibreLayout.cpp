/*
 * Checks a fibres object's vertex counts and optional root indices against its "P", then caches
 * each fibre's first vertex, its count and the largest count. `build` resets everything before
 * reading, so a reused layout never mixes two objects. On failure the spans are emptied and
 * `error` names the first bad fibre.
 */
#include "nodes/common/FibreLayout.h"

#include <algorithm>

#include "geo/LargeArray.h"
#include "nodes/common/FibreSpans.h"

namespace kobu {

bool FibreLayout::build(HX::GeoObject& fibres, std::size_t fibreCount, std::string& error) {
    m_first.clear();
    m_count.clear();
    m_longest = 0;
    const auto positions = fibres.findAttribute<Imath::V3f>("P");
    const auto counts = fibres.findAttribute<std::int32_t>("numVertices");
    const auto roots = fibres.findAttribute<std::int32_t>("rootID");
    // Missing counts are accepted only when no fibre is asked for.
    if (fibreCount > 0 && (!counts || counts->values().size() < fibreCount)) {
        error = "Fibres " + fibres.name() + " have no \"numVertices\" for every fibre.";
        return false;
    }
    // "rootID" places the fibres only when it has exactly one value per fibre.
    const std::int32_t* firsts =
        roots && roots->values().size() == fibreCount ? roots->values().data() : nullptr;
    // Without "P" the total is 0, so any fibre with vertices fails the walk.
    const std::int64_t pointCount =
        positions ? static_cast<std::int64_t>(positions->values().size()) : 0;
    m_positions = positions ? positions->writableValues().data() : nullptr;
    HX::resizeLargeArray(m_first, fibreCount);
    HX::resizeLargeArray(m_count, fibreCount);

    FibreSpan bad;
    const std::size_t stop =
        walkFibreSpans(counts ? counts->values().data() : nullptr, firsts, fibreCount, pointCount,
                       bad, [this](std::size_t f, const FibreSpan& span) {
                           // For counts [3, 2] and no usable "rootID", the spans are (0, 3) and
                           // (3, 2), and the longest is 3.
                           m_first[f] = static_cast<std::size_t>(span.first);
                           m_count[f] = static_cast<std::size_t>(span.count);
                           m_longest = std::max(m_longest, m_count[f]);
                       });
    if (stop < fibreCount) {
        error = fibreSpanProblem(fibres.name(), stop, bad, pointCount);
        // Emptied so that fibreCount() reports 0 after a failed build.
        m_first.clear();
        m_count.clear();
        return false;
    }
    return true;
}

}  // namespace kobu
