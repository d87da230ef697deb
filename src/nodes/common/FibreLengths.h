#pragma once

#include "geo/GeoObject.h"
#include "nodes/common/FibreLayout.h"

namespace kobu {

/// The summed segment lengths of the `count` points.
float polylineLength(const Imath::V3f* points, std::size_t count);

/// The writable per-fibre "length" values of `fibres`, one per fibre of `layout`. An object
/// without them (or with a different count) gets a fresh "length" holding each fibre's
/// measured length, so that fibres a node leaves alone still carry a true length.
float* fibreLengths(HX::GeoObject& fibres, const FibreLayout& layout);

}  // namespace kobu
