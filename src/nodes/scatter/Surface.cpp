/*
 * Caches a triangulated mesh's vertex positions and per-triangle corner data (vertex indices and
 * texture coordinates). It evaluates normals, texture coordinates and motion offsets at
 * barycentric weights. The constructor fills both tables in parallel, each slot written by one
 * task; the queries only read, so any number of threads can call them. Per-vertex normals are used
 * only when the mesh's normal attribute covers every vertex. Otherwise the triangle's flat normal
 * is returned.
 */
#include "nodes/scatter/Surface.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace kobu::scatter {

namespace {

/// Triangles per task when copying the corner table: the copy is cheap per triangle.
constexpr std::size_t kCopyGrain = 4096;

}  // namespace

Surface::Surface(const HX::GeoTriMeshFn& surface)
    : m_surface(surface), m_corners(surface.triangleCount()), m_positions(surface.vertexCount()) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m_positions.size(), kCopyGrain),
                      [this](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              m_positions[i] = m_surface.vertex(i).position;
                          }
                      });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m_corners.size(), kCopyGrain),
                      [this](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t t = range.begin(); t != range.end(); ++t) {
                              const HX::GeoTriMeshFn::Triangle& triangle = m_surface.triangle(t);
                              Corners& corners = m_corners[t];
                              for (int k = 0; k < 3; ++k) {
                                  // The vertex index is narrowed to 32 bits for the corner table.
                                  corners.vertices[k] = static_cast<std::uint32_t>(
                                      m_surface.cornerVertex(t, k).index);
                                  corners.u[k] = triangle.u[k];
                                  corners.v[k] = triangle.v[k];
                              }
                          }
                      });
    const auto& normals = surface.normalAttribute();
    // A normal attribute with fewer values than vertices is ignored entirely, not used in part.
    if (normals && normals->values().size() >= surface.vertexCount()) {
        m_vertexNormals = &normals->values();
    }
}

Imath::V3f Surface::normal(std::size_t triangle, const Imath::V3f& weights) const {
    if (!m_vertexNormals) {
        // The flat normal does not depend on the weights.
        return m_surface.triangle(triangle).normal;
    }
    // Blending unit vectors shortens them, hence the renormalisation.
    return blend(*m_vertexNormals, triangle, weights).normalized();
}

void Surface::textureCoordinates(std::size_t triangle, const Imath::V3f& weights, float& u,
                                 float& v) const {
    // Summed corner 1 first: the order fixes the float rounding of every stored coordinate.
    const Corners& corners = m_corners[triangle];
    u = weights[1] * corners.u[1] + weights[0] * corners.u[0] + weights[2] * corners.u[2];
    v = weights[1] * corners.v[1] + weights[0] * corners.v[0] + weights[2] * corners.v[2];
}

Imath::V3f Surface::motionOffset(std::size_t triangle, const Imath::V3f& weights) const {
    const std::uint32_t* corners = m_corners[triangle].vertices;
    // Each corner vertex's motion offset is weighted by its barycentric weight. For weights (1, 0,
    // 0) the result is corner 0's offset exactly.
    return weights[0] * m_surface.motionOffset(corners[0]) +
           weights[1] * m_surface.motionOffset(corners[1]) +
           weights[2] * m_surface.motionOffset(corners[2]);
}

}  // namespace kobu::scatter
