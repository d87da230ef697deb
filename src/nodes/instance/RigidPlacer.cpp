/*
 * Applies each copy's planned transform to a span of its points or normals, with `copy` indexing
 * the creation-ordered copies given at construction.
 */
#include "nodes/instance/RigidPlacer.h"

#include "nodes/instance/Placement.h"

namespace kobu::instance {

void RigidPlacer::placePoints(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                              std::size_t count) const {
    // Placements are affine: no projective divide.
    const Imath::M44f& m = m_copies[copy].transform;
    for (std::size_t v = 0; v < count; ++v) {
        const Imath::V3f& p = in[v];
        // The product p·M with w taken as 1; the fourth column is ignored.
        out[v] = Imath::V3f(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
    }
}

void RigidPlacer::placeNormals(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                               std::size_t count) const {
    // Computed once per call rather than per vertex; the results are normalised because the
    // cofactors keep the determinant's scale.
    const Imath::M33f normals = normalMatrix(m_copies[copy].transform);
    for (std::size_t v = 0; v < count; ++v) {
        out[v] = (in[v] * normals).normalized();
    }
}

}  // namespace kobu::instance
