#include "nodes/common/FibreLayout.h"

#include <algorithm>

#include <boost/format.hpp>

#include "geo/LargeArray.h"

namespace kobu {

bool FibreLayout::build(HX::GeoObject& fibres, std::size_t fibreCount, std::string& error) {
    m_first.clear();
    m_count.clear();
    m_longest = 0;
    const auto positions = fibres.findAttribute<Imath::V3f>("P");
    const auto counts = fibres.findAttribute<std::int32_t>("numVertices");
    const auto roots = fibres.findAttribute<std::int32_t>("rootID");
    if (fibreCount > 0 && (!counts || counts->values().size() < fibreCount)) {
        error = "Fibres " + fibres.name() + " have no \"numVertices\" for every fibre.";
        return false;
    }
    const bool hasRoots = roots && roots->values().size() == fibreCount;
    const std::int64_t pointCount =
        positions ? static_cast<std::int64_t>(positions->values().size()) : 0;
    m_positions = positions ? positions->writableValues().data() : nullptr;
    HX::resizeLargeArray(m_first, fibreCount);
    HX::resizeLargeArray(m_count, fibreCount);

    std::int64_t running = 0;
    for (std::size_t f = 0; f < fibreCount; ++f) {
        const std::int64_t n = counts->values()[f];
        const std::int64_t first = hasRoots ? roots->values()[f] : running;
        if (n < 0 || first < 0 || first + n > pointCount) {
            error = boost::str(boost::format("Fibre %1% of %2% has %3% vertices from vertex %4%, "
                                             "but the object has %5% vertices.") %
                               f % fibres.name() % n % first % pointCount);
            m_first.clear();
            m_count.clear();
            return false;
        }
        m_first[f] = static_cast<std::size_t>(first);
        m_count[f] = static_cast<std::size_t>(n);
        m_longest = std::max(m_longest, m_count[f]);
        running += n;
    }
    return true;
}

}  // namespace kobu
