#pragma once

#include <algorithm>

namespace kobu {

/// A weight parameter's value as the fibre nodes use it: above 1 counts as 1; below 0 is kept
/// (it pushes the other way); NaN, which an expression can produce, counts as 0 instead of
/// spreading through a whole fibre.
inline float vertexWeight(double value) {
    const auto weight = static_cast<float>(value);
    return weight == weight ? std::min(weight, 1.0f) : 0.0f;
}

}  // namespace kobu
