/*
 * Finds the surface normal nearest to a point by scanning every triangle of every mesh. One
 * Nearest record is carried through scanMesh and considerTriangle, so a later mesh replaces a hit
 * only when it is strictly closer. scanMesh picks the rest-pose arrays, checks that the normals
 * match the positions, and fans each polygon into triangles. considerTriangle skips triangles with
 * an out-of-range index or no area, gets the closest point's barycentric weights from
 * closestPointWeights, and blends the vertex normals with them, falling back to the face normal.
 */
#include "tools/hxKobuFur/NearestSurfaceNormal.h"

#include <algorithm>
#include <cstdint>

#include "geo/Attribute.h"

namespace HX {

namespace {

// The barycentric weights (of a, b, c) of the point of triangle abc nearest to p, by the
// region tests of Ericson, Real-Time Collision Detection, 5.1.5. The triangle must have area.
Imath::V3f closestPointWeights(const Imath::V3f& p, const Imath::V3f& a, const Imath::V3f& b,
                               const Imath::V3f& c) {
    const Imath::V3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.dot(ap), d2 = ac.dot(ap);
    // p projects behind a on both edges, so it lies in a's vertex region.
    if (d1 <= 0.0f && d2 <= 0.0f) {
        return {1.0f, 0.0f, 0.0f};
    }
    const Imath::V3f bp = p - b;
    const float d3 = ab.dot(bp), d4 = ac.dot(bp);
    // p projects beyond b along ab and no further along ac than along ab, so it lies in b's vertex
    // region.
    if (d3 >= 0.0f && d4 <= d3) {
        return {0.0f, 1.0f, 0.0f};
    }
    const float vc = d1 * d4 - d3 * d2;
    // Edge ab region, where v is the parameter along ab. Example: a=(0,0,0), b=(2,0,0), c=(0,2,0),
    // p=(1,-1,0) gives d1=2, d2=-2, d3=-2, d4=-2, so vc=-8 and v=2/4=0.5. The weights are (0.5,
    // 0.5, 0), which is the point (1,0,0).
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        const float v = d1 / (d1 - d3);
        return {1.0f - v, v, 0.0f};
    }
    const Imath::V3f cp = p - c;
    const float d5 = ab.dot(cp), d6 = ac.dot(cp);
    // c's vertex region.
    if (d6 >= 0.0f && d5 <= d6) {
        return {0.0f, 0.0f, 1.0f};
    }
    const float vb = d5 * d2 - d1 * d6;
    // Edge ac region, where w is the parameter along ac.
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        const float w = d2 / (d2 - d6);
        return {1.0f - w, 0.0f, w};
    }
    const float va = d3 * d6 - d5 * d4;
    // Edge bc region, where w runs from b toward c.
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
        const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return {0.0f, 1.0f - w, w};
    }
    // Inside the face, va, vb and vc are proportional to the weights. considerTriangle skips
    // triangles without area, so their sum is not zero.
    const float denominator = 1.0f / (va + vb + vc);
    const float v = vb * denominator, w = vc * denominator;
    return {1.0f - v - w, v, w};
}

// The rest-pose attribute when the mesh has one, else the current one.
std::shared_ptr<VectorAttribute> restAttribute(const GeoObject& mesh, const char* rest,
                                               const char* current) {
    auto attribute = mesh.findAttribute<Imath::V3f>(rest);
    // Each attribute falls back on its own, so Pref can be paired with N when Nref is absent.
    return attribute ? attribute : mesh.findAttribute<Imath::V3f>(current);
}

/// The nearest surface point found so far.
struct Nearest {
    // A distance of 0 is a real hit, so a separate flag marks that nothing has been found yet.
    bool found = false;
    float distanceSquared = 0.0f;
    Imath::V3f normal{0.0f};
};

/// The arrays of one mesh that the scan reads.
struct MeshArrays {
    const std::vector<Imath::V3f>& positions;
    const std::vector<Imath::V3f>& normals;  // empty, or one per position
    const std::vector<std::int32_t>& faceSizes;
    const std::vector<std::int32_t>& vertexIds;

    // vertexId values come from the object unchecked, so every triangle index is tested against
    // the position count before use.
    bool isVertex(std::int32_t id) const {
        return id >= 0 && static_cast<std::size_t>(id) < positions.size();
    }
};

void considerTriangle(const MeshArrays& mesh, const std::int32_t (&ids)[3], const Imath::V3f& point,
                      Nearest& nearest) {
    if (!mesh.isVertex(ids[0]) || !mesh.isVertex(ids[1]) || !mesh.isVertex(ids[2])) {
        return;
    }
    const Imath::V3f& a = mesh.positions[ids[0]];
    const Imath::V3f& b = mesh.positions[ids[1]];
    const Imath::V3f& c = mesh.positions[ids[2]];
    const Imath::V3f faceNormal = (b - a).cross(c - a);
    // A degenerate triangle is skipped both because it has no normal and because
    // closestPointWeights needs area.
    if (faceNormal.length2() == 0.0f) {
        return;
    }
    const Imath::V3f weights = closestPointWeights(point, a, b, c);
    const float distanceSquared = (weights.x * a + weights.y * b + weights.z * c - point).length2();
    // Ties keep the earlier triangle, so scan order decides between equally near surfaces.
    if (nearest.found && distanceSquared >= nearest.distanceSquared) {
        return;
    }
    Imath::V3f normal(0.0f);
    // The blend can vanish, for example when the vertex normals cancel. The face normal is used
    // then, and its direction follows the a, b, c winding.
    if (!mesh.normals.empty()) {
        normal = weights.x * mesh.normals[ids[0]] + weights.y * mesh.normals[ids[1]] +
                 weights.z * mesh.normals[ids[2]];
    }
    nearest = {true, distanceSquared,
               normal.length2() > 0.0f ? normal.normalized() : faceNormal.normalized()};
}

void scanMesh(const GeoObject& object, const Imath::V3f& point, Nearest& nearest) {
    const auto positions = restAttribute(object, "Pref", "P");
    const auto normals = restAttribute(object, "Nref", "N");
    const auto faceSizes = object.findAttribute<std::int32_t>("numFaceVertices");
    const auto vertexIds = object.findAttribute<std::int32_t>("vertexId");
    if (!positions || !faceSizes || !vertexIds) {
        return;
    }
    const std::vector<Imath::V3f> noNormals;
    // Normals are used only when there is one per position; otherwise every triangle gets its face
    // normal.
    const bool hasNormals = normals && normals->values().size() == positions->values().size();
    const MeshArrays mesh{positions->values(), hasNormals ? normals->values() : noNormals,
                          faceSizes->values(), vertexIds->values()};

    // Each polygon is a fan of triangles from its first corner.
    std::size_t offset = 0;
    for (const std::int32_t size : mesh.faceSizes) {
        // A fan from corner 0: a 4-corner polygon gives (0,1,2) and (0,2,3). Polygons with fewer
        // than 3 corners give none, and the second condition stops at the end of vertexIds when
        // the sizes claim more corners.
        for (std::int32_t j = 0; j + 2 < size && offset + j + 2 < mesh.vertexIds.size(); ++j) {
            const std::int32_t ids[3] = {mesh.vertexIds[offset], mesh.vertexIds[offset + j + 1],
                                         mesh.vertexIds[offset + j + 2]};
            considerTriangle(mesh, ids, point, nearest);
        }
        // A negative size advances nothing, so the corners that follow are read as the next
        // polygon's.
        offset += static_cast<std::size_t>(std::max(size, 0));
    }
}

}  // namespace

std::optional<Imath::V3f> nearestSurfaceNormal(const std::vector<GeoObject::Ptr>& meshes,
                                               const Imath::V3f& point) {
    Nearest nearest;
    for (const auto& mesh : meshes) {
        scanMesh(*mesh, point, nearest);
    }
    return nearest.found ? std::optional<Imath::V3f>(nearest.normal) : std::nullopt;
}

}  // namespace HX
