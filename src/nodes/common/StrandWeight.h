#pragma once

#include <cstddef>

namespace kobu {

/// One influence on an element: a strand of a strand system and how much it counts.
struct StrandWeight {
    std::size_t strand = 0;
    float weight = 0.0f;
};

}  // namespace kobu
