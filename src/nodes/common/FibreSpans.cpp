/*
 * Formats the message for an out-of-range fibre and fills FibreSpans by walking each fibre's
 * vertex count and optional root index against the length of "P".
 */
#include "nodes/common/FibreSpans.h"

#include <boost/format.hpp>
#include <ImathVec.h>

#include "geo/LargeArray.h"

namespace kobu {

std::string fibreSpanProblem(const std::string& objectName, std::size_t fibre, const FibreSpan& bad,
                             std::int64_t vertexTotal) {
    // For example: "Fibre 4 of hair has 10 vertices from vertex 95, but the object has 100
    // vertices."
    return boost::str(boost::format("Fibre %1% of %2% has %3% vertices from vertex %4%, but the "
                                    "object has %5% vertices.") %
                      fibre % objectName % bad.count % bad.first % vertexTotal);
}

bool FibreSpans::read(const HX::GeoObject& fibres, std::size_t fibreCount, std::string& problem) {
    const auto positions = fibres.findAttribute<Imath::V3f>("P");
    // Without "P" the total is 0, so only fibres with no vertices pass.
    m_vertexCount = positions ? positions->values().size() : 0;
    m_firsts.clear();
    m_counts.clear();
    HX::resizeLargeArray(m_firsts, fibreCount);
    HX::resizeLargeArray(m_counts, fibreCount);

    const auto vertexTotal = static_cast<std::int64_t>(m_vertexCount);
    FibreSpan bad;
    const std::size_t stop =
        walkFibreSpans(valuesForEach(fibres.findAttribute<std::int32_t>("numVertices"), fibreCount),
                       valuesForEach(fibres.findAttribute<std::int32_t>("rootID"), fibreCount),
                       fibreCount, vertexTotal, bad, [this](std::size_t f, const FibreSpan& span) {
                           m_firsts[f] = static_cast<std::size_t>(span.first);
                           m_counts[f] = static_cast<std::size_t>(span.count);
                       });
    if (stop < fibreCount) {
        problem = fibreSpanProblem(fibres.name(), stop, bad, vertexTotal);
        return false;
    }
    return true;
}

}  // namespace kobu
