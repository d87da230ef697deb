#pragma once

#include <vector>

#include "geo/GeoObject.h"
#include "tools/hxKobuFur/FurRequest.h"

namespace HX {

/// Makes the Strands object `input.name` from the polylines of its OBJ file: "P" (every
/// polyline vertex), "numVertices" (one per curve) and "N" (one per curve: the normal of the
/// nearest surface of `meshes` at the curve's root when meshes are given, else the direction
/// of the curve's first segment, else (0, 1, 0)). The input's object-level values become
/// one-element Int or Float attributes, its per-strand floats Float attributes with one value
/// per curve.
///
/// Returns an empty pointer after logging an error naming the file when the OBJ file or a
/// values file cannot be read, the OBJ file has no polyline, or a values file does not hold
/// exactly one number per curve.
GeoObject::Ptr strandsFromObj(const GuidesInput& input, const std::vector<GeoObject::Ptr>& meshes);

}  // namespace HX
