/*
 * Merges every planned copy of one source object into a single object. Before anything is built,
 * fits estimates the largest attribute and the bytes needed. buildGeometry repeats each kept
 * source attribute once per copy: points and normals go through a CopyPlacer, vertex indices are
 * shifted, fibre and particle ids are renumbered, and the rest is copied. buildInstances instead
 * stores only a position and a matrix per copy. Both end with addParentAttributes, which gives
 * every element of a copy that copy's parent values and inherited attributes. Copies fill disjoint
 * blocks of each array in parallel, so the output order follows the copies array, not the threads.
 */
#include "nodes/instance/MergedCopies.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include <ImathMatrix.h>
#include <ImathVec.h>
#include <boost/format.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "engine/hxKobuMemoryBudget.h"
#include "geo/Attribute.h"
#include "geo/AttributeType.h"
#include "geo/ObjectType.h"
#include "nodes/common/CreateValues.h"
#include "nodes/instance/AttributeValues.h"

namespace kobu::instance {

namespace {

/// Copies per task when filling merged arrays: a copy is typically a fibre of tens of vertices,
/// so a few hundred copies make a task worth its scheduling, and a million copies still give
/// thousands of tasks to share.
constexpr std::size_t kCopyGrain = 256;

// Each attribute's values must fit an int count; fits rejects anything larger.
constexpr std::uint64_t kMostValues = static_cast<std::uint64_t>(std::numeric_limits<int>::max());

/// Calls `fill(copy)` for every copy in parallel.
template <typename Fill>
void forEachCopy(std::size_t count, const Fill& fill) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kCopyGrain),
                      [&fill](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t copy = range.begin(); copy != range.end(); ++copy) {
                              fill(copy);
                          }
                      });
}

// The count is 0 when the attribute is missing, so a missing "numVertices" or "P" counts as no
// elements.
template <typename T>
std::size_t countOf(const HX::GeoObject& object, const std::string& name) {
    const auto attribute = object.findAttribute<T>(name);
    return attribute ? attribute->values().size() : 0;
}

bool isPoint(const std::string& name) {
    return name == "P" || name == "Pref";
}
bool isNormal(const std::string& name) {
    return name == "N" || name == "Nref";
}
bool isVertexIndex(const std::string& name) {
    return name == "rootID" || name == "vertexId";
}
/// The container numbers its objects itself; the copies rest where they are placed.
bool isLeftOut(const std::string& name) {
    return name == "objectId" || name == "motion_offset" || name == "motion_rotation";
}

}  // namespace

MergedCopies::MergedCopies(const HX::GeoObject& source, const GeneratedInstance* copies,
                           std::size_t count)
    : m_source(source), m_copies(copies), m_count(count) {}

// Fibres count their fibres, meshes their faces, and everything else (particles among them) its
// points; this is how many parent values each copy gets.
std::size_t MergedCopies::elementsPerCopy() const {
    switch (m_source.type()) {
        case HX::Fibres:
            return countOf<std::int32_t>(m_source, "numVertices");
        case HX::Mesh:
            return countOf<std::int32_t>(m_source, "numFaceVertices");
        default:
            return pointsPerCopy();
    }
}

std::size_t MergedCopies::pointsPerCopy() const {
    return countOf<Imath::V3f>(m_source, "P");
}

bool MergedCopies::fits(bool asInstances, std::string& problem) const {
    std::uint64_t most = m_count;
    std::uint64_t bytes = 0;
    const std::uint64_t elements = asInstances ? 1 : elementsPerCopy();
    // Three floats go to each element of each copy for the parent values; e.g. 1000 copies of 50
    // fibres need 50000 × 12 = 600000 bytes.
    bytes += m_count * elements * (3 * sizeof(float));
    if (asInstances) {
        // An instance object holds only a position and a matrix per copy.
        bytes += m_count * (sizeof(Imath::V3f) + sizeof(Imath::M44f));
    } else {
        for (const auto& entry : m_source.attributes()) {
            if (isLeftOut(entry.first)) {
                continue;
            }
            // Every kept attribute is repeated whole per copy; the largest such count is what must
            // stay within kMostValues.
            const std::uint64_t values = m_count * valueCount(*entry.second);
            most = std::max(most, values);
            bytes += values * valueSize(entry.second->type());
        }
    }
    // E.g. 3,000,000 copies of a 1000-point source would need 3e9 values of "P", past 2147483647,
    // and fail here.
    most = std::max(most, m_count * elements);
    if (most > kMostValues) {
        problem = boost::str(boost::format("The %1% copies of %2% would need %3% values in one "
                                           "attribute, more than %4%.") %
                             m_count % m_source.name() % most % kMostValues);
        return false;
    }
    if (!hxKobuFitsInMemory(bytes)) {
        problem = boost::str(boost::format("The %1% copies of %2% would need %3% bytes, more "
                                           "than this machine can hold.") %
                             m_count % m_source.name() % bytes);
        return false;
    }
    return true;
}

void MergedCopies::repeatAttribute(HX::GeoObject& target, const std::string& name,
                                   const HX::AttributeBase& attribute,
                                   const CopyPlacer& placer) const {
    // Decided once per attribute, not per copy.
    const bool point = isPoint(name);
    const bool normal = isNormal(name);
    const bool vertexIndex = isVertexIndex(name);
    // Only a float "id" of fibres or particles is renumbered; any other "id" is copied as it is.
    const bool renumbered =
        name == "id" && (m_source.type() == HX::Fibres || m_source.type() == HX::Particles);
    // Vertex indices of copy c are shifted by c × points; when "P" is present, fits keeps copies ×
    // points within int.
    const auto points = static_cast<std::int32_t>(pointsPerCopy());
    HX::dispatchAttributeType(attribute.type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        const std::vector<T>& in = static_cast<const HX::Attribute<T>&>(attribute).values();
        const std::size_t length = in.size();
        std::vector<T>& out = createValues<T>(target, name, length * m_count, HX::Static);
        target.getAttribute(name)->setFlags(attribute.flags());
        forEachCopy(m_count, [&](std::size_t copy) {
            // Copy c owns values [c × length, (c + 1) × length), so threads never write the same
            // slot.
            T* block = out.data() + copy * length;
            if constexpr (std::is_same_v<T, Imath::V3f>) {
                if (point) {
                    placer.placePoints(copy, in.data(), block, length);
                    return;
                }
                if (normal) {
                    placer.placeNormals(copy, in.data(), block, length);
                    return;
                }
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                if (vertexIndex) {
                    // E.g. with 40 points per copy, copy 3's "rootID" 0 becomes 120, pointing at
                    // its own points.
                    const auto shift = static_cast<std::int32_t>(copy) * points;
                    for (std::size_t i = 0; i < length; ++i) {
                        block[i] = in[i] + shift;
                    }
                    return;
                }
            } else if constexpr (std::is_same_v<T, float>) {
                if (renumbered) {
                    for (std::size_t i = 0; i < length; ++i) {
                        // Ids run on across copies: copy 2 of a 10-value "id" gets 20 to 29,
                        // whatever the source ids were.
                        block[i] = static_cast<float>(copy * length + i);
                    }
                    return;
                }
            }
            // Any other type, and any V3f, int32 or float attribute not singled out above, is
            // copied verbatim.
            std::copy(in.begin(), in.end(), block);
        });
    });
}

void MergedCopies::addParentAttributes(HX::GeoObject& target, std::size_t perCopy,
                                       const std::vector<InheritedAttribute>& inherited) const {
    // perCopy is 1 for instances and elementsPerCopy for geometry, so every element of a copy gets
    // the same values.
    const std::size_t total = perCopy * m_count;
    float* parents[3];
    for (int k = 0; k < 3; ++k) {
        parents[k] = createValues<float>(target, kParentNames[k], total, HX::Static).data();
    }
    forEachCopy(m_count, [&](std::size_t copy) {
        const GeneratedInstance& planned = m_copies[copy];
        std::fill_n(parents[0] + copy * perCopy, perCopy, planned.parentS);
        std::fill_n(parents[1] + copy * perCopy, perCopy, planned.parentT);
        std::fill_n(parents[2] + copy * perCopy, perCopy, planned.parentId);
    });
    for (const InheritedAttribute& entry : inherited) {
        HX::dispatchAttributeType(entry.attribute->type(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            const std::vector<T>& in =
                static_cast<const HX::Attribute<T>&>(*entry.attribute).values();
            T* out = createValues<T>(target, entry.name, total, HX::Static).data();
            forEachCopy(m_count, [&](std::size_t copy) {
                const GeneratedInstance& planned = m_copies[copy];
                // Per-vertex attributes are read at the copy's vertex and others at its element;
                // an index past the attribute's end gives the type's default value.
                const auto index =
                    static_cast<std::size_t>(entry.perVertex ? planned.vertex : planned.element);
                const T value =
                    index < in.size() ? in[index] : HX::AttributeTraits<T>::defaultValue();
                std::fill_n(out + copy * perCopy, perCopy, value);
            });
        });
    }
}

HX::GeoObject::Ptr MergedCopies::buildGeometry(
    const std::string& name, const CopyPlacer& placer,
    const std::vector<InheritedAttribute>& inherited) const {
    // The merged object has the source's type; left-out attributes are neither repeated nor
    // created.
    auto merged = std::make_shared<HX::GeoObject>(name, m_source.type());
    for (const auto& entry : m_source.attributes()) {
        if (!isLeftOut(entry.first)) {
            repeatAttribute(*merged, entry.first, *entry.second, placer);
        }
    }
    addParentAttributes(*merged, elementsPerCopy(), inherited);
    return merged;
}

HX::GeoObject::Ptr MergedCopies::buildInstances(
    const std::string& name, const std::vector<InheritedAttribute>& inherited) const {
    auto instances = std::make_shared<HX::GeoObject>(name, HX::Instance);
    // The source's name is stored under kInstanceObjectKey for the instances to refer to.
    instances->setMetaData(kInstanceObjectKey, m_source.name());
    Imath::V3f* positions = createValues<Imath::V3f>(*instances, "P", m_count, HX::Static).data();
    Imath::M44f* matrices =
        createValues<Imath::M44f>(*instances, "instanceMatrix", m_count, HX::Static).data();
    forEachCopy(m_count, [&](std::size_t copy) {
        matrices[copy] = m_copies[copy].transform;
        // The position is the matrix's translation, so a copy at the identity sits at the origin.
        positions[copy] = m_copies[copy].transform.translation();
    });
    // There is one set of parent values per copy, since each instance is a single element.
    addParentAttributes(*instances, 1, inherited);
    return instances;
}

}  // namespace kobu::instance
