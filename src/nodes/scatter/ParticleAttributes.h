#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <ImathVec.h>
#include <tbb/partitioner.h>

#include "geo/GeoObject.h"
#include "nodes/scatter/Candidate.h"

namespace kobu::scatter {

class Surface;

/// The attributes of the particles object the Scatter node makes for one mesh, and the
/// parallel pass that fills them from the kept candidates: position and normal (current and
/// rest), the candidate index as "id", the texture coordinates "s" and "t", the surface's
/// motion frame ("motion_offset", "motion_rotation") and source face ("faceindex"), marked
/// internal, and every mesh attribute named "kobuAttribute_<name>..." carried over as <name>.
///
/// Borrows the particles object and the mesh, which must outlive it. Used from one thread;
/// `assign` spreads its own work over the scheduler and writes each point from one task only.
class ParticleAttributes {
public:
    /// Creates the attributes for `count` points on `particles` and pairs every transferable
    /// Float or Vector attribute of `mesh` with a new attribute. A transfer is left out, with a
    /// sentence appended to `notes`, when its source has fewer values than `vertexCount` (the
    /// points of the surface the candidates lie on) or when its name is already taken on the
    /// particles (replacing P or id would corrupt what the next nodes read).
    ParticleAttributes(HX::GeoObject& particles, std::size_t count, const HX::GeoObject& mesh,
                       std::size_t vertexCount, std::vector<std::string>& notes);

    /// Writes point j from `candidates[kept[j]]` for every j; `kept` holds `count` entries.
    void assign(const Surface& surface, const std::vector<std::int32_t>& kept,
                const Candidate* candidates);

private:
    template <typename T>
    struct Transfer {
        const std::vector<T>* source;
        std::vector<T>* target;
    };

    void addTransfers(HX::GeoObject& particles, std::size_t count, const HX::GeoObject& mesh,
                      std::size_t vertexCount, std::vector<std::string>& notes);
    void assignPoint(const Surface& surface, std::size_t j, std::int32_t index,
                     const Candidate& point);

    std::vector<Imath::V3f>& m_positions;
    std::vector<Imath::V3f>& m_restPositions;
    std::vector<Imath::V3f>& m_normals;
    std::vector<Imath::V3f>& m_restNormals;
    std::vector<float>& m_ids;
    std::vector<float>& m_s;
    std::vector<float>& m_t;
    std::vector<Imath::V3f>& m_motionOffsets;
    std::vector<float>& m_motionRotations;
    std::vector<float>& m_faceIndices;
    std::vector<Transfer<float>> m_floatTransfers;
    std::vector<Transfer<Imath::V3f>> m_vectorTransfers;
    tbb::affinity_partitioner m_partitioner;
};

}  // namespace kobu::scatter
