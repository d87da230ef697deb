#include "nodes/common/FibreVertices.h"

#include <boost/format.hpp>

#include "geo/LargeArray.h"
#include "nodes/common/FibreSpans.h"

namespace kobu {

std::string FibreVertices::bind(HX::GeoObject& fibres, std::size_t fibreCount) {
    clear();
    m_positionAttribute = fibres.findAttribute<Imath::V3f>("P");
    m_stranduAttribute = fibres.findAttribute<float>("strandu");
    const auto counts = fibres.findAttribute<std::int32_t>("numVertices");
    const auto roots = fibres.findAttribute<std::int32_t>("rootID");
    if (!m_positionAttribute || !counts || counts->values().size() < fibreCount) {
        return boost::str(boost::format("%1% has no \"P\" or no \"numVertices\" for each of its "
                                        "%2% fibres.") %
                          fibres.name() % fibreCount);
    }
    // Reading first makes the sample of the current time exist, so that the write below
    // lands on the values every other node sees.
    const std::size_t vertexTotal = m_positionAttribute->values().size();
    m_positions = m_positionAttribute->writableValues().data();
    if (!m_stranduAttribute || m_stranduAttribute->values().size() != vertexTotal) {
        return boost::str(boost::format("%1% has no \"strandu\" for each of its %2% vertices.") %
                          fibres.name() % vertexTotal);
    }
    m_strandu = m_stranduAttribute->values().data();

    HX::resizeLargeArray(m_first, fibreCount);
    HX::resizeLargeArray(m_count, fibreCount);
    const auto total = static_cast<std::int64_t>(vertexTotal);
    FibreSpan bad;
    const std::size_t stop =
        walkFibreSpans(counts->values().data(), valuesForEach(roots, fibreCount), fibreCount, total,
                       bad, [this](std::size_t f, const FibreSpan& span) {
                           m_first[f] = span.first;
                           m_count[f] = static_cast<std::uint32_t>(span.count);
                       });
    if (stop < fibreCount) {
        return fibreSpanProblem(fibres.name(), stop, bad, total);
    }
    m_ids = ElementIds(fibres, fibreCount);
    return std::string();
}

void FibreVertices::clear() {
    // A node keeps its FibreVertices between evaluations: emptied vectors would keep their
    // 12 bytes per fibre through the rest of the graph and the export.
    *this = FibreVertices();
}

}  // namespace kobu
