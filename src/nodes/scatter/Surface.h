#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <ImathVec.h>

#include "geo/GeoTriMeshFn.h"

namespace kobu::scatter {

/// Barycentric interpolation over the triangles of a prepared (rest-pose) surface, as the
/// Scatter node samples and relaxes points: positions from the corner vertices, normals from
/// the surface's normal attribute, texture coordinates from the triangle's corners.
///
/// Keeps a compact copy of what the lookups read (corner vertices and texture coordinates per
/// triangle, vertex positions), so that a million random lookups stay within the caches
/// instead of walking the function set's adjacency records. Borrows the surface and its normal
/// values, which must outlive it and stay unchanged. Read-only after construction, so any
/// number of threads may use it at once.
class Surface {
public:
    explicit Surface(const HX::GeoTriMeshFn& surface);

    const HX::GeoTriMeshFn& surface() const { return m_surface; }

    /// b0·P(c0) + b1·P(c1) + b2·P(c2).
    Imath::V3f position(std::size_t triangle, const Imath::V3f& weights) const {
        return blend(m_positions, triangle, weights);
    }

    /// The normalised blend of the corners' normals; the triangle's own normal when the normal
    /// attribute does not hold one value per vertex (it cannot be indexed by vertex then).
    Imath::V3f normal(std::size_t triangle, const Imath::V3f& weights) const;

    /// The texture coordinates blended from the triangle's corner values.
    void textureCoordinates(std::size_t triangle, const Imath::V3f& weights, float& u,
                            float& v) const;

    /// The blend of the surface's per-vertex motion offsets (zero where it has none).
    Imath::V3f motionOffset(std::size_t triangle, const Imath::V3f& weights) const;

    /// The blend of per-vertex `values` at the triangle's corners; `values` must hold one
    /// value per vertex of the surface at least.
    template <typename T>
    T blend(const std::vector<T>& values, std::size_t triangle, const Imath::V3f& weights) const {
        const std::uint32_t* corners = m_corners[triangle].vertices;
        return weights[0] * values[corners[0]] + weights[1] * values[corners[1]] +
               weights[2] * values[corners[2]];
    }

private:
    struct Corners {
        /// Read through the triangle's edges, as the function set reads its corners.
        std::uint32_t vertices[3];
        float u[3];
        float v[3];
    };

    const HX::GeoTriMeshFn& m_surface;
    std::vector<Corners> m_corners;
    std::vector<Imath::V3f> m_positions;
    /// The surface's normals when they can be indexed by vertex, else null.
    const std::vector<Imath::V3f>* m_vertexNormals = nullptr;
};

}  // namespace kobu::scatter
