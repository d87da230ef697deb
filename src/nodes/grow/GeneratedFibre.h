#pragma once

#include <cstdint>

#include <ImathVec.h>

namespace kobu::grow {

/// The fibre grown from one point; a record whose vertex count is 0 grew nothing.
///
/// Records start uninitialised, like Imath's vectors: `computeRange` writes the record of
/// every point it visits, and a million records are not worth touching twice.
struct GeneratedFibre {
    GeneratedFibre() {}

    float length;
    /// Spacing of the vertices along the fibre.
    float segmentLength;
    /// Index of the source point in the particles object.
    std::uint64_t point;
    /// Index of the fibre's first vertex in the per-vertex arrays.
    std::uint64_t firstVertex;
    /// 64 bits, so that an absurd count is refused by the vertex-total check instead of
    /// wrapping around.
    std::int64_t vertexCount;
    /// Unit growth direction.
    Imath::V3f direction;
};

}  // namespace kobu::grow
