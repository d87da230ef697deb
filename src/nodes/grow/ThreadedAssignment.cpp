#include "nodes/grow/ThreadedAssignment.h"

#include <algorithm>
#include <set>
#include <type_traits>

#include "geo/Attribute.h"
#include "geo/AttributeType.h"
#include "geo/LargeArray.h"

namespace kobu::grow {

namespace {

/// A fibre whose particles carry no surface frame keeps its shape: the motion pass applies
/// this rotation.
const float kIdentityRotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
/// What a fibre gets for a vector its particles lack.
const Imath::V3f kZeroVector(0.0f);

/// A per-point attribute every fibre copies from the point it grew from.
struct CopiedAttribute {
    const char* name;
    int temporalType;
    bool internal;
};

const CopiedAttribute kCopiedVectors[] = {{"N", HX::Sampled, false},
                                          {"Pref", HX::Static, false},
                                          {"Nref", HX::Static, false},
                                          {"motion_offset", HX::Static, true}};
const CopiedAttribute kCopiedFloats[] = {
    {"s", HX::Static, false}, {"t", HX::Static, false}, {"faceindex", HX::Static, true}};
const CopiedAttribute kCopiedRotation = {"motion_rotation", HX::Static, true};

/// Attributes this node writes itself; inheriting a point attribute of the same name would
/// replace them (a per-point "P" would even replace the vertex positions).
const std::set<std::string> kGeneratedNames = {
    "P",    "strandu", "numVertices", "rootID",        "length",          "id",       "N", "Pref",
    "Nref", "s",       "t",           "motion_offset", "motion_rotation", "faceindex"};

void markInternal(HX::AttributeBase& attribute) {
    attribute.setFlags(attribute.flags() | HX::AttributeBase::kInternalFlag);
}

/// Creates `name` with `count` values. Float and Int values start at 0; vector values start
/// uninitialised (Imath leaves them so), which spares touching hundreds of megabytes twice:
/// the assignment writes every one of them, on many threads.
template <typename T>
T* createValues(HX::GeoObject& object, const std::string& name, std::size_t count, int temporalType,
                bool internal = false) {
    const auto attribute = object.createAttribute<T>(name, 0, temporalType);
    if (internal) {
        markInternal(*attribute);
    }
    std::vector<T>& values = attribute->writableValues();
    HX::resizeLargeArray(values, count);
    return values.data();
}

}  // namespace

ThreadedAssignment::ThreadedAssignment(HX::GeoObject& particles, HX::GeoObject& fibres,
                                       const std::vector<GeneratedFibre>& records,
                                       std::uint64_t vertexTotal, std::int64_t repeatEnds,
                                       const std::vector<std::string>& inherit)
    : m_records(records),
      m_repeatEnds(repeatEnds),
      m_fibreCount(records.size()),
      m_roots(particles.findAttribute<Imath::V3f>("P")->values()) {
    m_pointCount = m_roots.size();
    // The records keep point order and leave out only points that grew nothing.
    m_oneFibrePerPoint = m_fibreCount == m_pointCount;
    m_sourceIds = ElementIds(particles, m_pointCount);
    const auto vertices = static_cast<std::size_t>(vertexTotal);
    m_positions = createValues<Imath::V3f>(fibres, "P", vertices, HX::Sampled);
    m_strandu = createValues<float>(fibres, "strandu", vertices, HX::Static);
    createStandardAttributes(particles, fibres);
    createInheritedAttributes(particles, fibres, inherit);
}

void ThreadedAssignment::createStandardAttributes(HX::GeoObject& particles, HX::GeoObject& fibres) {
    m_vertexCounts = createValues<std::int32_t>(fibres, "numVertices", m_fibreCount, HX::Static);
    m_rootIds = createValues<std::int32_t>(fibres, "rootID", m_fibreCount, HX::Static, true);
    m_lengths = createValues<float>(fibres, "length", m_fibreCount, HX::Static);
    m_ids = createValues<float>(fibres, "id", m_fibreCount, HX::Static);
    for (const CopiedAttribute& copied : kCopiedVectors) {
        addCopiedAttribute<Imath::V3f>(particles, fibres, copied.name, copied.temporalType,
                                       copied.internal, 1, &kZeroVector);
    }
    for (const CopiedAttribute& copied : kCopiedFloats) {
        addCopiedAttribute<float>(particles, fibres, copied.name, copied.temporalType,
                                  copied.internal, 1, nullptr);
    }
    addCopiedAttribute<float>(particles, fibres, kCopiedRotation.name, kCopiedRotation.temporalType,
                              kCopiedRotation.internal, 9, kIdentityRotation);
}

template <typename T>
void ThreadedAssignment::addCopiedAttribute(HX::GeoObject& particles, HX::GeoObject& fibres,
                                            const std::string& name, int temporalType,
                                            bool internal, std::size_t width, const T* fallback) {
    const auto source = particles.findAttribute<T>(name);
    if (temporalType == HX::Static && moveFromPoints(source.get(), fibres, name, internal, width)) {
        return;
    }
    PerFibreCopy<T> copy;
    copy.target = createValues<T>(fibres, name, width * m_fibreCount, temporalType, internal);
    copy.width = width;
    if (source && source->values().size() >= width * m_pointCount) {
        copy.source = source->values().data();
        copy.sourceStride = width;
    } else if (fallback) {
        copy.source = fallback;
        copy.sourceStride = 0;
    } else {
        return;  // nothing to copy: the default values stay
    }
    if constexpr (std::is_same_v<T, float>) {
        m_floatCopies.push_back(copy);
    } else {
        m_vectorCopies.push_back(copy);
    }
}

template <typename T>
bool ThreadedAssignment::moveFromPoints(HX::Attribute<T>* source, HX::GeoObject& fibres,
                                        const std::string& name, bool internal, std::size_t width) {
    // A sampled source's current values may be another time's sample, not its own array.
    if (!m_oneFibrePerPoint || !source || source->isSampled() ||
        source->values().size() != width * m_pointCount) {
        return false;
    }
    const auto target = fibres.createAttribute<T>(name, 0, HX::Static);
    if (internal) {
        markInternal(*target);
    }
    target->writableValues().swap(source->writableValues());
    return true;
}

void ThreadedAssignment::createInheritedAttributes(const HX::GeoObject& particles,
                                                   HX::GeoObject& fibres,
                                                   const std::vector<std::string>& names) {
    std::set<std::string> seen;
    for (const std::string& name : names) {
        if (kGeneratedNames.count(name) != 0 || !seen.insert(name).second) {
            continue;
        }
        if (const auto floats = particles.findAttribute<float>(name)) {
            inheritAttribute(*floats, fibres, name, m_floatCopies);
        } else if (const auto vectors = particles.findAttribute<Imath::V3f>(name)) {
            inheritAttribute(*vectors, fibres, name, m_vectorCopies);
        }
    }
}

template <typename T>
void ThreadedAssignment::inheritAttribute(const HX::Attribute<T>& source, HX::GeoObject& fibres,
                                          const std::string& name,
                                          std::vector<PerFibreCopy<T>>& copies) {
    const std::vector<T>& values = source.values();
    if (values.size() == 1) {
        // A constant stays a constant: one value for the whole object.
        fibres.createAttribute<T>(name, 1, HX::Static)->writableValues()[0] = values[0];
        return;
    }
    if (values.size() < m_pointCount) {
        return;  // not one value per point: nothing sensible to hand to each fibre
    }
    PerFibreCopy<T> copy;
    copy.source = values.data();
    copy.sourceStride = 1;
    copy.target = createValues<T>(fibres, name, m_fibreCount, HX::Static);
    copies.push_back(copy);
}

void ThreadedAssignment::operator()(const tbb::blocked_range<std::size_t>& range) const {
    for (std::size_t f = range.begin(); f != range.end(); ++f) {
        const GeneratedFibre& fibre = m_records[f];
        assignVertices(fibre);
        assignFibreValues(fibre, f);
    }
}

void ThreadedAssignment::assignVertices(const GeneratedFibre& fibre) const {
    const Imath::V3f& root = m_roots[fibre.point];
    const auto repeated = static_cast<std::size_t>(m_repeatEnds);
    const auto count = static_cast<std::size_t>(fibre.vertexCount);
    Imath::V3f* positions = m_positions + fibre.firstVertex;
    float* strandu = m_strandu + fibre.firstVertex;

    for (std::size_t v = 0; v < repeated; ++v) {
        positions[v] = root;
        strandu[v] = 0.0f;
    }
    // The running distance grows by the spacing, so the last regular vertex is clamped to
    // the tip when the length is not a whole number of segments.
    float distance = 0.0f;
    for (std::size_t v = repeated; v < count - repeated; ++v) {
        const float along = std::min(distance, fibre.length);
        positions[v] = root + along * fibre.direction;
        strandu[v] = along / fibre.length;
        distance += fibre.segmentLength;
    }
    const Imath::V3f tip = root + fibre.length * fibre.direction;
    for (std::size_t v = count - repeated; v < count; ++v) {
        positions[v] = tip;
        strandu[v] = 1.0f;
    }
}

void ThreadedAssignment::assignFibreValues(const GeneratedFibre& fibre, std::size_t index) const {
    const std::size_t point = fibre.point;
    m_vertexCounts[index] = static_cast<std::int32_t>(fibre.vertexCount);
    m_rootIds[index] = static_cast<std::int32_t>(fibre.firstVertex);
    m_lengths[index] = fibre.length;
    m_ids[index] = m_sourceIds.value(point);
    for (const PerFibreCopy<float>& copy : m_floatCopies) {
        const float* from = copy.source + point * copy.sourceStride;
        std::copy(from, from + copy.width, copy.target + index * copy.width);
    }
    for (const PerFibreCopy<Imath::V3f>& copy : m_vectorCopies) {
        const Imath::V3f* from = copy.source + point * copy.sourceStride;
        std::copy(from, from + copy.width, copy.target + index * copy.width);
    }
}

}  // namespace kobu::grow
