/*
 * Builds a Mesh GeoObject from one or two OBJ files read by readObjGeometry, turning positions,
 * per-vertex normals, polygon sizes, corner indices and corner texture coordinates into static
 * attributes. Normals come from the file's corner normals summed per vertex when it has them, else
 * from area-weighted face normals, and either sum is normalised. With a current pose both files
 * are read and compared: the current file supplies P and N, the rest file Pref and Nref. Topology
 * and UVs always come from the rest pose.
 */
#include "tools/hxKobuFur/MeshFromObj.h"

#include <cstdint>

#include "geo/Log.h"
#include "tools/hxKobuFur/ObjGeometry.h"
#include "tools/hxKobuFur/ObjectAttributes.h"

namespace HX {

namespace {

std::vector<Imath::V3f> normalised(std::vector<Imath::V3f> vectors) {
    for (Imath::V3f& vector : vectors) {
        vector.normalize();  // a zero vector stays zero
    }
    return vectors;
}

// The file's corner normals summed per vertex.
std::vector<Imath::V3f> cornerNormalsPerVertex(const ObjGeometry& geometry) {
    std::vector<Imath::V3f> sums(geometry.positions.size(), Imath::V3f(0.0f));
    for (std::size_t corner = 0; corner < geometry.cornerVertices.size(); ++corner) {
        // cornerNormals is either empty or holds one entry per corner, aligned with
        // cornerVertices, because readObjGeometry clears it unless every corner named a normal. A
        // vertex that no corner uses keeps a zero sum.
        sums[geometry.cornerVertices[corner]] += geometry.cornerNormals[corner];
    }
    return sums;
}

// Each polygon's normal, as long as twice its area (Newell's method, which also holds for
// polygons that are not quite planar), summed per vertex.
std::vector<Imath::V3f> faceNormalsPerVertex(const ObjGeometry& geometry) {
    std::vector<Imath::V3f> sums(geometry.positions.size(), Imath::V3f(0.0f));
    std::size_t offset = 0;
    for (const int size : geometry.faceSizes) {
        // Newell's sum of cross products of consecutive corners. For the unit square (0,0,0),
        // (1,0,0), (1,1,0), (0,1,0) the terms are 0, (0,0,1), (0,0,1) and 0, giving (0,0,2), which
        // is twice its area of 1.
        Imath::V3f normal(0.0f);
        for (int k = 0; k < size; ++k) {
            const Imath::V3f& a = geometry.positions[geometry.cornerVertices[offset + k]];
            const Imath::V3f& b =
                geometry.positions[geometry.cornerVertices[offset + (k + 1) % size]];
            normal += a.cross(b);
        }
        for (int k = 0; k < size; ++k) {
            // The unnormalised normal is added, so larger polygons weigh more in the vertex
            // average.
            sums[geometry.cornerVertices[offset + k]] += normal;
        }
        // The sizes sum to cornerVertices.size(), which readObjGeometry checks, so offset stays in
        // range.
        offset += static_cast<std::size_t>(size);
    }
    return sums;
}

std::vector<Imath::V3f> vertexNormals(const ObjGeometry& geometry) {
    return normalised(geometry.cornerNormals.empty() ? faceNormalsPerVertex(geometry)
                                                     : cornerNormalsPerVertex(geometry));
}

bool readPolygons(const std::string& path, const std::string& meshName, ObjGeometry& geometry) {
    if (!readObjGeometry(path, geometry)) {
        return false;
    }
    // readObjGeometry also accepts files holding only polylines, so a mesh needs this extra check.
    if (geometry.faceSizes.empty()) {
        logError(path + ": has no polygons (f elements) to make the mesh \"" + meshName +
                 "\" from");
        return false;
    }
    return true;
}

bool haveSamePolygons(const ObjGeometry& rest, const ObjGeometry& current) {
    // Only the position count and the corner lists must match. The positions themselves may
    // differ, since that is the pose change. Normals and UVs are not compared.
    return rest.positions.size() == current.positions.size() &&
           rest.faceSizes == current.faceSizes && rest.cornerVertices == current.cornerVertices;
}

// One coordinate (0 for u, 1 for v) of every texture coordinate pair.
std::vector<float> uvComponent(const std::vector<Imath::V2f>& uvs, int axis) {
    std::vector<float> values;
    values.reserve(uvs.size());
    for (const Imath::V2f& uv : uvs) {
        values.push_back(uv[axis]);
    }
    return values;
}

}  // namespace

GeoObject::Ptr meshFromObj(const MeshInput& input) {
    ObjGeometry rest;
    if (!readPolygons(input.restPath, input.name, rest)) {
        return nullptr;
    }
    auto mesh = std::make_shared<GeoObject>(input.name, Mesh);
    if (input.currentPath.empty()) {
        setStaticAttribute(*mesh, "P", rest.positions);
        setStaticAttribute(*mesh, "N", vertexNormals(rest));
    } else {
        ObjGeometry current;
        if (!readPolygons(input.currentPath, input.name, current)) {
            return nullptr;
        }
        if (!haveSamePolygons(rest, current)) {
            logError(input.currentPath + ": the current pose of the mesh \"" + input.name +
                     "\" does not have the vertices and polygons of its rest pose " +
                     input.restPath);
            return nullptr;
        }
        setStaticAttribute(*mesh, "P", current.positions);
        setStaticAttribute(*mesh, "N", vertexNormals(current));
        setStaticAttribute(*mesh, "Pref", rest.positions);
        setStaticAttribute(*mesh, "Nref", vertexNormals(rest));
    }
    // The rest topology equals the current one here, because haveSamePolygons checked it.
    setStaticAttribute<std::int32_t>(*mesh, "numFaceVertices", rest.faceSizes);
    setStaticAttribute<std::int32_t>(*mesh, "vertexId", rest.cornerVertices);
    // cornerUVs holds one pair per corner, with (0, 0) where a corner names none, so u and v
    // always have one value per corner.
    setStaticAttribute(*mesh, "u", uvComponent(rest.cornerUVs, 0));
    setStaticAttribute(*mesh, "v", uvComponent(rest.cornerUVs, 1));
    return mesh;
}

}  // namespace HX
