#pragma once

#include <cstdint>

namespace kobu {

/// `value` truncated toward zero and saturated to the 32-bit range; NaN gives 0. The safe
/// form of trunc() for numbers read from files, parameters and expressions, whose conversion
/// would otherwise be undefined outside the int range.
std::int32_t saturatingTrunc(double value);

/// a + b with 32-bit wrap-around, free of signed overflow: the one way seeds are combined
/// (graph seed + node id, + mesh id), so that every node agrees on it.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b);

}  // namespace kobu
