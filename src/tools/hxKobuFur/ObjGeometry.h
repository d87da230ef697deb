#pragma once

#include <string>
#include <vector>

#include <ImathVec.h>

namespace HX {

/// The polygons and polylines of one OBJ file, over all its groups and objects. Polygons keep
/// their corners (no triangulation). Every index is within the list it refers to.
struct ObjGeometry {
    std::string path;
    /// The "v" positions.
    std::vector<Imath::V3f> positions;

    /// The corner count of each polygon.
    std::vector<int> faceSizes;
    /// The position index of each polygon corner, polygons back to back.
    std::vector<int> cornerVertices;
    /// The normal of each polygon corner; empty unless every corner names a normal.
    std::vector<Imath::V3f> cornerNormals;
    /// The texture coordinates of each polygon corner; (0, 0) where a corner names none.
    std::vector<Imath::V2f> cornerUVs;

    /// The vertex count of each polyline ("l" element).
    std::vector<int> lineSizes;
    /// The position index of each polyline vertex, polylines back to back.
    std::vector<int> lineVertices;
};

/// Reads the OBJ file at `path` into `geometry`. Returns false after logging an error naming
/// the file when it cannot be read or refers to a position, normal or texture coordinate it
/// does not define.
bool readObjGeometry(const std::string& path, ObjGeometry& geometry);

}  // namespace HX
