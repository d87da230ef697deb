#pragma once

#include <cstdint>

#include <ImathVec.h>

namespace kobu::grow {

/// The fibre grown from one point; a record whose vertex count is 0 grew nothing.
///
/// Records start uninitialised, like Imath's vectors: `computeRange` writes the record of
/// every point it visits, and a million records are not worth touching twice. One record per
/// point lives beside the points and the fibres being built, at the node's peak memory, so
/// the fields are ordered to leave no padding (40 bytes).
struct GeneratedFibre {
    GeneratedFibre() {}

    float length;
    /// Spacing of the vertices along the fibre.
    float segmentLength;
    /// Index of the fibre's first vertex in the per-vertex arrays.
    std::uint64_t firstVertex;
    /// 64 bits, so that an absurd count is refused by the vertex-total check instead of
    /// wrapping around.
    std::int64_t vertexCount;
    /// Index of the source point in the particles object; an object holds fewer than 2^31.
    std::uint32_t point;
    /// Unit growth direction.
    Imath::V3f direction;
};
static_assert(sizeof(GeneratedFibre) == 40, "a grown fibre's record gained padding");

}  // namespace kobu::grow
