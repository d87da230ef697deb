#include "nodes/common/FibreSpans.h"

#include <boost/format.hpp>
#include <ImathVec.h>

#include "geo/LargeArray.h"

namespace kobu {

bool FibreSpans::read(const HX::GeoObject& fibres, std::size_t fibreCount, std::string& problem) {
    const auto positions = fibres.findAttribute<Imath::V3f>("P");
    const auto counts = fibres.findAttribute<std::int32_t>("numVertices");
    const auto roots = fibres.findAttribute<std::int32_t>("rootID");
    const bool hasRoots = roots && roots->values().size() >= fibreCount;
    const bool hasCounts = counts && counts->values().size() >= fibreCount;
    m_vertexCount = positions ? positions->values().size() : 0;
    m_firsts.clear();
    m_counts.clear();
    HX::resizeLargeArray(m_firsts, fibreCount);
    HX::resizeLargeArray(m_counts, fibreCount);

    std::int64_t runningFirst = 0;
    for (std::size_t f = 0; f < fibreCount; ++f) {
        const std::int64_t n = hasCounts ? counts->values()[f] : 0;
        const std::int64_t first = hasRoots ? roots->values()[f] : runningFirst;
        if (n < 0 || first < 0 || first + n > static_cast<std::int64_t>(m_vertexCount)) {
            problem = boost::str(boost::format("Fibre %1% of %2% has %3% vertices from vertex "
                                               "%4%, but the object has %5% vertices.") %
                                 f % fibres.name() % n % first % m_vertexCount);
            return false;
        }
        m_firsts[f] = static_cast<std::size_t>(first);
        m_counts[f] = static_cast<std::size_t>(n);
        runningFirst += n;
    }
    return true;
}

}  // namespace kobu
