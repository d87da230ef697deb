#pragma once

#include <cstddef>

#include <ImathVec.h>

namespace kobu {

/// One fibre's vertices as the nodes that reshape fibres see them: its positions, to change in
/// place, and where each vertex lies along it.
struct FibreView {
    Imath::V3f* positions = nullptr;
    /// Per vertex, from 0 at the root to 1 at the tip.
    const float* strandu = nullptr;
    std::size_t vertexCount = 0;
    /// Index of the first vertex in its object, for binding per-vertex values.
    int firstVertex = 0;
};

}  // namespace kobu
