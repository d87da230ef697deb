#pragma once

#include <cstddef>

#include <ImathVec.h>

namespace kobu {

/// The length of the polyline through `count` points: the sum of its segment lengths, 0 for
/// fewer than two points.
float fibreLength(const Imath::V3f* points, std::size_t count);

}  // namespace kobu
