#pragma once

#include <cstddef>

#include <ImathVec.h>

namespace kobu::instance {

/// Carries the points and normals of a source object to where one of its copies goes.
/// Called from many threads at once, each for its own copies.
class CopyPlacer {
public:
    virtual ~CopyPlacer() = default;

    /// Writes the `count` points `in` of copy `copy` (its index in creation order) to `out`.
    virtual void placePoints(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                             std::size_t count) const = 0;
    /// Writes the `count` unit normals `in` of copy `copy`, placed and of unit length, to `out`.
    virtual void placeNormals(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                              std::size_t count) const = 0;
};

}  // namespace kobu::instance
