#include "nodes/instance/RigidPlacer.h"

#include "nodes/instance/Placement.h"

namespace kobu::instance {

void RigidPlacer::placePoints(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                              std::size_t count) const {
    const Imath::M44f& transform = m_copies[copy].transform;
    for (std::size_t v = 0; v < count; ++v) {
        transform.multVecMatrix(in[v], out[v]);
    }
}

void RigidPlacer::placeNormals(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                               std::size_t count) const {
    const Imath::M33f normals = normalMatrix(m_copies[copy].transform);
    for (std::size_t v = 0; v < count; ++v) {
        out[v] = (in[v] * normals).normalized();
    }
}

}  // namespace kobu::instance
