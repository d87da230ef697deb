/*
 * Builds clump curves from a fibres object and gives each fibre one search point, indexed in a KD
 * tree for nearest-clump queries. A search point is the fibre's "Pref" when there is one per
 * fibre, else its root position. Any mismatch clears the points, so `nearest` then finds nothing,
 * and the curves are neither prepared nor indexed.
 */
#include "nodes/clumping/ClumpSources.h"

#include <cstdint>

#include "strands/hxKobuStrandSystem.h"

namespace kobu::clumping {

ClumpSources::ClumpSources(const HX::GeoObject& fibres, int repeatEnds)
    : m_curves(std::make_shared<hxKobuStrandSystem>(fibres, repeatEnds)) {
    const auto counts = fibres.findAttribute<std::int32_t>("numVertices");
    // The fibre count is the length of "numVertices"; without that attribute there are no fibres.
    m_fibreCount = counts ? counts->values().size() : 0;
    // A curve count that differs from the fibre count means the object was refused as a whole;
    // a search point without its curve would index past the curves.
    if (m_fibreCount == 0 || m_curves->strandCount() != m_fibreCount ||
        !collectSearchPoints(fibres)) {
        m_points.clear();
        return;
    }
    // Curves are prepared and the tree built only once the points have passed every check.
    m_curves->prepare();
    m_tree.build(m_points);
}

ClumpSources::~ClumpSources() = default;

bool ClumpSources::collectSearchPoints(const HX::GeoObject& fibres) {
    const auto rest = fibres.findAttribute<Imath::V3f>("Pref");
    if (rest && rest->values().size() == m_fibreCount) {
        m_points = rest->values();
        return true;
    }
    static const std::vector<Imath::V3f> kNoPositions;
    const auto positionAttribute = fibres.findAttribute<Imath::V3f>("P");
    // Each attribute's current sample is looked up once, not once per fibre.
    const std::vector<Imath::V3f>& positions =
        positionAttribute ? positionAttribute->values() : kNoPositions;
    const auto rootAttribute = fibres.findAttribute<std::int32_t>("rootID");
    // "rootID" is used only when it holds exactly one entry per fibre. Otherwise each root is the
    // running sum of vertex counts, so fibres of 3 and 5 vertices root at points 0 and 3.
    const std::int32_t* roots = rootAttribute && rootAttribute->values().size() == m_fibreCount
                                    ? rootAttribute->values().data()
                                    : nullptr;
    // This attribute exists here, because the constructor returned earlier when the fibre count
    // was 0.
    const auto& counts = fibres.findAttribute<std::int32_t>("numVertices")->values();
    const auto pointCount = static_cast<std::int64_t>(positions.size());
    m_points.reserve(m_fibreCount);
    std::int64_t running = 0;
    for (std::size_t f = 0; f < m_fibreCount; ++f) {
        const std::int64_t root = roots ? roots[f] : running;
        running += counts[f];
        // A root outside the points fails the whole collection, and without "P" every root is
        // outside.
        if (root < 0 || root >= pointCount) {
            return false;
        }
        m_points.push_back(positions[static_cast<std::size_t>(root)]);
    }
    return true;
}

std::optional<std::size_t> ClumpSources::nearest(const Imath::V3f& position, float radius) const {
    if (!(radius > 0.0f) || m_points.empty()) {
        return std::nullopt;
    }
    std::uint32_t index = 0;
    float distanceSquared = 0.0f;
    // The tree reports squared distances, so the radius is squared to match. A clump exactly at
    // the radius is refused.
    if (m_tree.nearest(position, 1, &index, &distanceSquared) == 0 ||
        !(distanceSquared < radius * radius)) {
        return std::nullopt;
    }
    return index;
}

}  // namespace kobu::clumping
