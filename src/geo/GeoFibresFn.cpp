#include "geo/GeoFibresFn.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace HX {

namespace {
constexpr const char* kVertexCountName = "numVertices";
constexpr const char* kRootIndexName = "rootID";
constexpr const char* kArcParameterName = "strandu";

bool isIndexOf(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}
}  // namespace

GeoFibresFn::GeoFibresFn(GeoObject::Ptr fibres) : m_fibres(std::move(fibres)) {}

const std::vector<std::int32_t>* GeoFibresFn::vertexCounts() const {
    const auto counts =
        m_fibres ? m_fibres->findAttribute<std::int32_t>(kVertexCountName) : nullptr;
    return counts ? &counts->values() : nullptr;
}

int GeoFibresFn::fibreVertexCount(int fibre) const {
    const std::vector<std::int32_t>* counts = vertexCounts();
    return counts && isIndexOf(fibre, counts->size()) ? (*counts)[fibre] : 0;
}

int GeoFibresFn::fibreRootIndex(int fibre) const {
    const std::vector<std::int32_t>* counts = vertexCounts();
    if (!counts || !isIndexOf(fibre, counts->size())) {
        return 0;
    }
    const auto roots = m_fibres->findAttribute<std::int32_t>(kRootIndexName);
    if (roots && isIndexOf(fibre, roots->values().size())) {
        return roots->values()[fibre];
    }
    return std::accumulate(counts->begin(), counts->begin() + fibre, 0);
}

GeoFibresFn::Segment GeoFibresFn::fibreSegment(int fibre, float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    const int root = fibreRootIndex(fibre);
    const int count = fibreVertexCount(fibre);
    const auto arc = m_fibres ? m_fibres->findAttribute<float>(kArcParameterName) : nullptr;
    if (!arc || count <= 0 || root < 0 ||
        static_cast<std::size_t>(root) + static_cast<std::size_t>(count) > arc->values().size()) {
        return {0, 0.0f};
    }
    const float* first = arc->values().data() + root;
    const float* last = first + count;
    const int segment = static_cast<int>(std::upper_bound(first, last, t) - first) - 1;
    if (segment < 0) {
        return {0, 0.0f};
    }
    if (segment >= count - 1) {
        return {segment, 0.0f};
    }
    return {segment, (t - first[segment]) / (first[segment + 1] - first[segment])};
}

Imath::V3f GeoFibresFn::evaluateAlongFibre(const std::string& name, int fibre, float t) const {
    const auto attribute = m_fibres ? m_fibres->findAttribute<Imath::V3f>(name) : nullptr;
    if (!attribute) {
        return Imath::V3f(0.0f);
    }
    const std::vector<Imath::V3f>& values = attribute->values();
    if (values.size() == 1) {
        return values[0];
    }
    const std::vector<std::int32_t>* counts = vertexCounts();
    if (counts && values.size() == counts->size()) {
        return isIndexOf(fibre, values.size()) ? values[fibre] : Imath::V3f(0.0f);
    }
    const int root = fibreRootIndex(fibre);
    const int count = fibreVertexCount(fibre);
    if (count <= 0 || root < 0 ||
        static_cast<std::size_t>(root) + static_cast<std::size_t>(count) > values.size()) {
        return Imath::V3f(0.0f);
    }
    const int last = root + count - 1;
    const Segment at = fibreSegment(fibre, t);
    const int vertex = root + at.segment;
    const auto control = [&](int index) { return values[std::clamp(index, root, last)]; };
    return catmullRomPoint(control(vertex - 1), control(vertex), control(vertex + 1),
                           control(vertex + 2), at.fraction);
}

}  // namespace HX
