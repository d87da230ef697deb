/*
 * Creates the attributes of the Scatter node's particles object, pairs mesh attributes whose names
 * start with "kobuAttribute" with new particle attributes, and fills every kept point in one
 * parallel pass. The constructor makes each fixed attribute through createValues and holds a
 * reference to its value vector as a member, then adds the transfers. assign later writes slot j
 * of every vector from the candidate at kept[j]. Transfers keep raw pointers to the mesh's and the
 * particles' value vectors, so both objects must keep those attributes alive until assign returns.
 * motion_rotation holds nine floats per point.
 */
#include "nodes/scatter/ParticleAttributes.h"

#include <map>
#include <sstream>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "geo/GeoTriMeshFn.h"
#include "geo/LargeArray.h"
#include "nodes/scatter/Surface.h"

namespace kobu::scatter {

namespace {

/// One kept point per task at least; the partitioner merges them into sensible chunks.
constexpr std::size_t kAssignmentGrain = 1;
/// Mesh attributes with this prefix are carried over to the particles.
const std::string kTransferPrefix = "kobuAttribute";

// Creates the attribute at index 0 with the given temporal type and sizes its values to `count`.
// It returns a reference into the attribute's own storage, which is why the members can be
// references. `internal` adds kInternalFlag and keeps the flags already set.
template <typename T>
std::vector<T>& createValues(HX::GeoObject& object, const std::string& name, std::size_t count,
                             int temporalType, bool internal = false) {
    const auto attribute = object.createAttribute<T>(name, 0, temporalType);
    if (internal) {
        attribute->setFlags(attribute->flags() | HX::AttributeBase::kInternalFlag);
    }
    std::vector<T>& values = attribute->writableValues();
    HX::resizeLargeArray(values, count);
    return values;
}

/// The second "_"-separated piece of a transfer source name ("kobuAttribute_foo_bar" gives
/// "foo"; runs of "_" count as one separator), or "" when there is none.
std::string transferTargetName(const std::string& sourceName) {
    // Empty pieces are skipped, so "kobuAttribute__foo" splits into "kobuAttribute", "" and "foo"
    // and gives "foo". "kobuAttribute" alone gives "".
    std::istringstream pieces(sourceName);
    std::string piece;
    int found = 0;
    while (std::getline(pieces, piece, '_')) {
        if (!piece.empty() && ++found == 2) {
            return piece;
        }
    }
    return "";
}

/// The transfer source of every target name. Name order decides which source wins when two
/// name the same target ("kobuAttribute_foo" and "kobuAttribute_foo_bar"): the later one, on
/// every run, whatever the order of the mesh's attribute table.
std::map<std::string, std::string> transferSources(const HX::GeoObject& mesh) {
    // Keyed by source name, so the second loop walks the sources in name order, whatever order the
    // mesh yields them in.
    std::map<std::string, std::string> targetOfSource;
    for (const auto& entry : mesh.attributes()) {
        const std::string& sourceName = entry.first;
        const std::string target = transferTargetName(sourceName);
        // Only the start of the name is compared, so "kobuAttributeX_foo" also qualifies and gives
        // target "foo". The target is split out for every name, but only prefixed ones are kept.
        if (sourceName.compare(0, kTransferPrefix.size(), kTransferPrefix) == 0 &&
            !target.empty()) {
            targetOfSource.emplace(sourceName, target);
        }
    }
    std::map<std::string, std::string> sourceOfTarget;
    for (const auto& [sourceName, target] : targetOfSource) {
        sourceOfTarget[target] = sourceName;
    }
    return sourceOfTarget;
}

/// The surface's motion frame at a point: the blend of the triangle's corner rotations,
/// element by element, written row by row.
void writeMotionRotation(const HX::GeoTriMeshFn::Triangle& triangle, const Imath::V3f& weights,
                         float* rotation) {
    // The matrices are summed element by element with weights that add to 1. When the corners'
    // rotations differ, the blend is in general not an exact rotation.
    const Imath::M33f blended = triangle.rotations[0] * weights[0] +
                                triangle.rotations[1] * weights[1] +
                                triangle.rotations[2] * weights[2];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            rotation[3 * row + column] = blended[row][column];
        }
    }
}

}  // namespace

// `count` points get one value each, except motion_rotation, which gets 9·count floats. Only P and
// N are Sampled; all the others are Static.
ParticleAttributes::ParticleAttributes(HX::GeoObject& particles, std::size_t count,
                                   const HX::GeoObject& mesh, std::size_t vertexCount,
                                   std::vector<std::string>& notes)
    : m_positions(createValues<Imath::V3f>(particles, "P", count, HX::Sampled)),
      m_restPositions(createValues<Imath::V3f>(particles, "Pref", count, HX::Static)),
      m_normals(createValues<Imath::V3f>(particles, "N", count, HX::Sampled)),
      m_restNormals(createValues<Imath::V3f>(particles, "Nref", count, HX::Static)),
      m_ids(createValues<float>(particles, "id", count, HX::Static)),
      m_s(createValues<float>(particles, "s", count, HX::Static)),
      m_t(createValues<float>(particles, "t", count, HX::Static)),
      m_motionOffsets(
          createValues<Imath::V3f>(particles, "motion_offset", count, HX::Static, true)),
      m_motionRotations(
          createValues<float>(particles, "motion_rotation", 9 * count, HX::Static, true)),
      m_faceIndices(createValues<float>(particles, "faceindex", count, HX::Static, true)) {
    // Transfers are added after the fixed attributes, so hasAttribute already sees P, N, id and
    // the rest and refuses to replace them.
    addTransfers(particles, count, mesh, vertexCount, notes);
}

void ParticleAttributes::addTransfers(HX::GeoObject& particles, std::size_t count,
                                    const HX::GeoObject& mesh, std::size_t vertexCount,
                                    std::vector<std::string>& notes) {
    // The map is ordered by target name, so notes come out in that order.
    for (const auto& [target, sourceName] : transferSources(mesh)) {
        // A source is looked up both as Float and as Vector; a source that is neither is skipped
        // without a note.
        const auto floats = mesh.findAttribute<float>(sourceName);
        const auto vectors = mesh.findAttribute<Imath::V3f>(sourceName);
        if (!floats && !vectors) {
            continue;  // other element types are not carried over
        }
        if (particles.hasAttribute(target)) {
            notes.push_back("Mesh attribute " + sourceName +
                            " is not transferred: the particles already have " + target + ".");
            continue;
        }
        // Compared with vertexCount, so a source may hold more values than the surface has points,
        // but not fewer.
        const std::size_t sourceCount = floats ? floats->values().size() : vectors->values().size();
        if (sourceCount < vertexCount) {
            notes.push_back("Mesh attribute " + sourceName +
                            " has fewer values than the mesh has points and is not transferred.");
            continue;
        }
        // The Float lookup is tested first and so decides the type when it succeeds.
        if (floats) {
            m_floatTransfers.push_back(
                {&floats->values(), &createValues<float>(particles, target, count, HX::Static)});
        } else {
            m_vectorTransfers.push_back(
                {&vectors->values(),
                 &createValues<Imath::V3f>(particles, target, count, HX::Static)});
        }
    }
}

void ParticleAttributes::assign(const Surface& surface, const std::vector<std::int32_t>& kept,
                              const Candidate* candidates) {
    // Each j is handled by one task, which writes only slot j of every target vector, so the tasks
    // need no locking. The member affinity_partitioner lets repeated calls replay the same
    // chunk-to-thread mapping.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, kept.size(), kAssignmentGrain),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t j = range.begin(); j != range.end(); ++j) {
                const std::int32_t index = kept[j];
                // j is the output slot; the candidate index is what gets stored as id.
                assignPoint(surface, j, index, candidates[static_cast<std::size_t>(index)]);
            }
        },
        m_partitioner);
}

void ParticleAttributes::assignPoint(const Surface& surface, std::size_t j, std::int32_t index,
                                   const Candidate& point) {
    const auto triangle = static_cast<std::size_t>(point.triangle);
    const HX::GeoTriMeshFn::Triangle& record = surface.surface().triangle(triangle);
    m_ids[j] = static_cast<float>(index);
    m_faceIndices[j] = static_cast<float>(record.faceId);
    // Current and rest values start out equal; only the current ones are Sampled and can change
    // later.
    m_positions[j] = m_restPositions[j] = point.position;
    m_normals[j] = m_restNormals[j] = point.normal;
    m_s[j] = point.u;
    m_t[j] = point.v;
    m_motionOffsets[j] = surface.motionOffset(triangle, point.weights);
    // The 3×3 block of point j starts at float 9·j and is laid out row by row.
    writeMotionRotation(record, point.weights, &m_motionRotations[9 * j]);
    // Transfers are evaluated with the same triangle and weights as the point itself.
    for (const Transfer<float>& transfer : m_floatTransfers) {
        (*transfer.target)[j] = surface.blend(*transfer.source, triangle, point.weights);
    }
    for (const Transfer<Imath::V3f>& transfer : m_vectorTransfers) {
        (*transfer.target)[j] = surface.blend(*transfer.source, triangle, point.weights);
    }
}

}  // namespace kobu::scatter
