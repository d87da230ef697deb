/*
 * Evaluates points inside mesh triangles from barycentric weights: position, normal and texture
 * coordinates. Vertex normals are used only when the mesh's normal attribute covers every vertex;
 * otherwise each triangle's stored normal is returned unchanged.
 */
#include "nodes/ScatterSurface.h"

ScatterSurface::ScatterSurface(const HX::GeoTriMeshFn& surface) : m_surface(surface) {
    const auto& normals = surface.normalAttribute();
    if (normals && normals->values().size() >= surface.vertexCount()) {
        m_vertexNormals = &normals->values();
    }
}

// The weights are applied as given, not normalised, so weights (1, 0, 0) return corner 0's
// position exactly.
Imath::V3f ScatterSurface::position(std::size_t triangle, const Imath::V3f& weights) const {
    return weights[0] * m_surface.cornerVertex(triangle, 0).position +
           weights[1] * m_surface.cornerVertex(triangle, 1).position +
           weights[2] * m_surface.cornerVertex(triangle, 2).position;
}

Imath::V3f ScatterSurface::normal(std::size_t triangle, const Imath::V3f& weights) const {
    if (!m_vertexNormals) {
        return m_surface.triangle(triangle).normal;
    }
    // The blend is renormalised because a weighted mix of unit normals is generally shorter than
    // unit.
    return blend(*m_vertexNormals, triangle, weights).normalized();
}

void ScatterSurface::textureCoordinates(std::size_t triangle, const Imath::V3f& weights, float& u,
                                        float& v) const {
    // Summed corner 1 first: the order fixes the float rounding of every stored coordinate.
    const HX::GeoTriMeshFn::Triangle& corners = m_surface.triangle(triangle);
    u = weights[1] * corners.u[1] + weights[0] * corners.u[0] + weights[2] * corners.u[2];
    v = weights[1] * corners.v[1] + weights[0] * corners.v[0] + weights[2] * corners.v[2];
}
