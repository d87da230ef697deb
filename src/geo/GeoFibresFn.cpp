/*
 * Answers fibre queries by looking up the object's "numVertices", "rootID" and "strandu"
 * attributes afresh on each call. fibreRootIndex and fibreVertexCount locate a fibre's slice of
 * the per-vertex arrays. fibreSegment binary-searches that slice's arc parameters for a segment
 * and a fraction. evaluateAlongFibre passes the segment to pointAt for Catmull-Rom interpolation.
 */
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
    // Without "rootID" the start is a prefix sum: counts 3, 4, 5 give fibre 2 a root of 7, at a
    // cost linear in the fibre index.
    return std::accumulate(counts->begin(), counts->begin() + fibre, 0);
}

GeoFibresFn::Segment GeoFibresFn::fibreSegment(int fibre, float t) const {
    const int root = fibreRootIndex(fibre);
    const int count = fibreVertexCount(fibre);
    const auto arc = m_fibres ? m_fibres->findAttribute<float>(kArcParameterName) : nullptr;
    // The fibre's slice must fit inside the arc array, so an inconsistent root or count gives
    // segment 0 instead of a read past the end.
    if (!arc || count <= 0 || root < 0 ||
        static_cast<std::size_t>(root) + static_cast<std::size_t>(count) > arc->values().size()) {
        return {0, 0.0f};
    }
    return segmentAt(arc->values().data() + root, count, t);
}

GeoFibresFn::Segment GeoFibresFn::segmentAt(const float* parameters, int count, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // upper_bound finds the first parameter above t, and the one before it is the last not above;
    // with parameters 0, 0.5, 1 and t 0.75 that is segment 1, fraction 0.5.
    const int segment =
        static_cast<int>(std::upper_bound(parameters, parameters + count, t) - parameters) - 1;
    if (segment < 0) {
        return {0, 0.0f};
    }
    if (segment >= count - 1) {
        return {segment, 0.0f};
    }
    return {segment, (t - parameters[segment]) / (parameters[segment + 1] - parameters[segment])};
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
    // Values counted one per fibre are recognised by their length matching numVertices, checked
    // before the per-vertex path.
    if (counts && values.size() == counts->size()) {
        return isIndexOf(fibre, values.size()) ? values[fibre] : Imath::V3f(0.0f);
    }
    const int root = fibreRootIndex(fibre);
    const int count = fibreVertexCount(fibre);
    if (count <= 0 || root < 0 ||
        static_cast<std::size_t>(root) + static_cast<std::size_t>(count) > values.size()) {
        return Imath::V3f(0.0f);
    }
    return pointAt(values.data() + root, count, fibreSegment(fibre, t));
}

Imath::V3f GeoFibresFn::pointAt(const Imath::V3f* values, int count, Segment segment) {
    // Indices before the first vertex or past the last are clamped, so the end values are repeated
    // as control points.
    const auto control = [&](int index) { return values[std::clamp(index, 0, count - 1)]; };
    const int vertex = segment.segment;
    return catmullRomPoint(control(vertex - 1), control(vertex), control(vertex + 1),
                           control(vertex + 2), segment.fraction);
}

}  // namespace HX
