#pragma once

#include "geo/GeoObject.h"
#include "tools/hxKobuFur/FurRequest.h"

namespace HX {

/// Makes the Mesh object `input.name` from the polygons of its OBJ files: "P", "N" (the
/// file's normals averaged per vertex, or area-weighted face normals when the file has
/// none), "numFaceVertices", "vertexId", and "u", "v" per face corner (0 without texture
/// coordinates). With a current pose, "P" and "N" come from it and the rest pose becomes
/// "Pref" and "Nref"; both files must then have the same polygons.
///
/// Returns an empty pointer after logging an error naming the file when a file cannot be
/// read, has no polygon, or the poses do not match.
GeoObject::Ptr meshFromObj(const MeshInput& input);

}  // namespace HX
