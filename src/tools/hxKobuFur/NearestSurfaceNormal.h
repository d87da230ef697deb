#pragma once

#include <optional>
#include <vector>

#include <ImathVec.h>

#include "geo/GeoObject.h"

namespace HX {

/// The surface normal at the point of the mesh objects `meshes` nearest to `point`, in their
/// rest pose ("Pref" and "Nref" when present, else "P" and "N"): the vertex normals blended
/// with the barycentric weights of that point, or the triangle's own normal where the blend
/// vanishes. Polygons are fanned into triangles from their first corner; triangles without
/// area are ignored. Nothing when no mesh has a usable triangle.
///
/// A direct scan over every triangle of every mesh: meant for the small inputs of an
/// authoring tool, not for per-fibre queries. Thread-safe for meshes nobody changes.
std::optional<Imath::V3f> nearestSurfaceNormal(const std::vector<GeoObject::Ptr>& meshes,
                                               const Imath::V3f& point);

}  // namespace HX
