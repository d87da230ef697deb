#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <ImathMatrix.h>
#include <ImathVec.h>

#include "geo/Attribute.h"
#include "geo/GeoObject.h"
#include "geo/KDTree.h"

namespace HX {

/// A polygon mesh seen as a triangulated surface with adjacency: closest points with
/// barycentric weights, triangle areas, corner texture coordinates, per-triangle tangent
/// directions and normals, and the motion of the surface from its rest pose ("Pref", "Nref")
/// to its current pose ("P", "N").
///
/// Polygons are split into fans from their first corner. Every vertex lists the triangles and
/// edges that use it, in creation order; an edge knows its two vertices and up to two
/// triangles. The function set shares the mesh and its attributes and copies vertex positions
/// at construction.
///
/// Thread safety: once `buildTransforms` has returned and `searchTree` has been called, every
/// query is read-only and may run from any number of threads. `buildTransforms` and
/// `searchTree` may themselves be called from several threads; each does its work once.
class GeoTriMeshFn : public std::enable_shared_from_this<GeoTriMeshFn> {
public:
    using Ptr = std::shared_ptr<GeoTriMeshFn>;

    /// Marks a missing triangle or edge reference.
    static constexpr std::int32_t kNone = -1;

    struct Vertex {
        /// Position of the vertex in the position attribute.
        std::int64_t index;
        /// Copied from the position attribute at construction.
        Imath::V3f position;
        /// Unit directions of increasing u and v at the vertex; zero until `buildTransforms`.
        Imath::V3f uTangent;
        Imath::V3f vTangent;
    };

    struct Edge {
        std::int32_t firstVertex;
        std::int32_t secondVertex;
        std::int32_t firstTriangle;
        /// `kNone` on a boundary edge; a third triangle on the edge takes this place.
        std::int32_t secondTriangle;
    };

    struct Triangle {
        /// Rest-to-current rotation at each corner (row vectors: x' = x·M); identity until
        /// `buildTransforms`.
        Imath::M33f rotations[3];
        std::int32_t vertexIds[3];
        /// Texture coordinates at the corners (0 where "u" or "v" is too short).
        float u[3];
        float v[3];
        /// Edge k joins corner k and corner k+1 (mod 3).
        std::int32_t edges[3];
        std::int64_t index;
        /// "faceIndex" of the source polygon when the mesh has it, else the polygon's index.
        std::int64_t faceId;
        Imath::V3f normal;
        /// Unit direction of increasing u along a line of constant v, and the reverse roles;
        /// zero when the corners' v (respectively u) values do not span a range.
        Imath::V3f uDirection;
        Imath::V3f vDirection;
    };

    /// A run of triangle or edge indices of one vertex.
    class IndexRange {
    public:
        IndexRange(const std::int32_t* first, const std::int32_t* last)
            : m_first(first), m_last(last) {}
        const std::int32_t* begin() const { return m_first; }
        const std::int32_t* end() const { return m_last; }
        std::size_t size() const { return static_cast<std::size_t>(m_last - m_first); }
        bool empty() const { return m_first == m_last; }
        std::int32_t operator[](std::size_t i) const { return m_first[i]; }

    private:
        const std::int32_t* m_first;
        const std::int32_t* m_last;
    };

    /// The function set of `mesh` on the Vector attributes `positionName` and `normalName`
    /// (each falling back to "P" and "N" when missing). Returns an empty pointer, after
    /// reporting why, when the mesh lacks positions, normals, "vertexId", "numFaceVertices",
    /// "u" or "v", when its faces run past the end of "vertexId" or have negative sizes, when a
    /// "vertexId" entry lies outside the positions, when "faceIndex" has fewer values than
    /// the mesh has faces, or when a position ("P", "Pref" or `positionName`) is not finite or
    /// lies beyond 1e9 in a coordinate.
    static Ptr create(const GeoObject::Ptr& mesh, const std::string& positionName = "P",
                      const std::string& normalName = "N");

    ~GeoTriMeshFn();
    GeoTriMeshFn(const GeoTriMeshFn&) = delete;
    GeoTriMeshFn& operator=(const GeoTriMeshFn&) = delete;

    /// Computes, once, the per-vertex motion offsets P − Pref, the per-corner rest-to-current
    /// rotations and the per-vertex tangents, from the mesh's "P", "Pref", "N" and "Nref".
    /// Without "P" or "N" nothing is computed; without "Pref" or "Nref" (or when the four
    /// differ in size from the vertices, which is reported) the offsets are zero, the rotations
    /// identity and the tangents zero. Runs its passes in parallel.
    void buildTransforms();
    bool transformsBuilt() const { return m_transformsBuilt.load(std::memory_order_acquire); }

    /// The closest point of the surface to `point` among the triangles around the nearest
    /// vertex (the five nearest when `direction` is given, skipping triangles whose normal
    /// points against it). On success fills `closest`, the normal there (interpolated from the
    /// normal attribute when it has one value per position, else the triangle's), the
    /// barycentric `weights` of corners 0, 1, 2 and `triangle`, and returns true; otherwise
    /// leaves them unchanged and returns false.
    bool closestPoint(const Imath::V3f& point, Imath::V3f& closest, Imath::V3f& normal,
                      Imath::V3f& weights, int& triangle,
                      const std::optional<Imath::V3f>& direction = std::nullopt) const;

    /// The kd-tree over the position attribute's values, built on the first call.
    const KDTree<float>::Ptr& searchTree() const;

    std::size_t triangleCount() const { return m_triangles.size(); }
    const Triangle& triangle(std::size_t index) const { return m_triangles[index]; }
    /// The vertex record of corner `corner` (0-2), read through the triangle's edge `corner`.
    const Vertex& cornerVertex(std::size_t triangle, int corner) const;
    /// Half the length of (P1 − P0) × (P2 − P0) over the corner vertex positions.
    float triangleArea(std::size_t triangle) const;

    std::size_t vertexCount() const { return m_vertices.size(); }
    const Vertex& vertex(std::size_t index) const { return m_vertices[index]; }
    /// The triangles using the vertex, in creation order (a triangle that uses the vertex at two
    /// corners is listed twice).
    IndexRange vertexTriangles(std::size_t vertex) const;
    /// The edges at the vertex, in creation order.
    IndexRange vertexEdges(std::size_t vertex) const;

    std::size_t edgeCount() const { return m_edges.size(); }
    const Edge& edge(std::size_t index) const { return m_edges[index]; }

    /// One translation per value of the mesh's "P" (empty without "P" or "N"); valid after
    /// `buildTransforms`.
    const std::vector<Imath::V3f>& motionOffsets() const { return m_motionOffsets; }
    /// The motion offset of a vertex, zero for a vertex without one.
    Imath::V3f motionOffset(std::size_t vertex) const;

    const GeoObject::Ptr& mesh() const { return m_mesh; }
    const std::shared_ptr<VectorAttribute>& positionAttribute() const { return m_positions; }
    const std::shared_ptr<VectorAttribute>& normalAttribute() const { return m_normals; }

private:
    struct MeshAttributes;

    GeoTriMeshFn(const GeoObject::Ptr& mesh, const MeshAttributes& attributes);

    void buildVertices();
    void buildAdjacencyLists();
    void buildTriangles(const std::vector<std::int32_t>* faceIndices);
    void addTriangle(const std::int32_t (&corners)[3], std::int64_t faceId);
    std::int32_t findOrAddEdge(std::int32_t from, std::int32_t to, std::int32_t triangle);
    void appendVertexEdge(std::int32_t vertex, std::int32_t edge);

    void computeTransforms();
    void computeCornerRotations(Triangle& triangle, const std::vector<Imath::V3f>& current,
                                const std::vector<Imath::V3f>& rest,
                                const std::vector<Imath::V3f>& normals,
                                const std::vector<Imath::V3f>& restNormals) const;
    void computeVertexTangents(std::size_t vertex, const std::vector<Imath::V3f>& positions);

    std::shared_ptr<VectorAttribute> m_positions;
    std::shared_ptr<VectorAttribute> m_normals;
    std::shared_ptr<IntAttribute> m_vertexIds;
    std::shared_ptr<IntAttribute> m_faceSizes;
    std::shared_ptr<FloatAttribute> m_u;
    std::shared_ptr<FloatAttribute> m_v;
    GeoObject::Ptr m_mesh;

    std::vector<Vertex> m_vertices;
    std::vector<Edge> m_edges;
    std::vector<Triangle> m_triangles;

    // Per-vertex triangle and edge lists, stored back to back: the lists of vertex i start at
    // the i-th offset. Edge lists have room for two edges per triangle corner at the vertex,
    // of which the first m_vertexEdgeCounts[i] are used.
    std::vector<std::size_t> m_vertexTriangleOffsets;
    std::vector<std::int32_t> m_vertexTriangles;
    std::vector<std::size_t> m_vertexEdgeOffsets;
    std::vector<std::int32_t> m_vertexEdgeCounts;
    std::vector<std::int32_t> m_vertexEdges;

    mutable std::once_flag m_searchTreeOnce;
    mutable KDTree<float>::Ptr m_searchTree;

    std::mutex m_transformMutex;
    std::atomic<bool> m_transformsBuilt{false};
    std::vector<Imath::V3f> m_motionOffsets;
};

}  // namespace HX
