#include "nodes/common/BiasCurve.h"

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

/// log(0.5), the divisor that makes u = 0.5 map to the midpoint.
constexpr double kLogHalf = -0.693147180559945;

float clampToUnit(float value) {
    // Written so that NaN fails the test and becomes 0.
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

}  // namespace

float biasCurve(float u, float midpoint) {
    const float exponent = static_cast<float>(std::log(clampToUnit(u)) / kLogHalf);
    return std::pow(clampToUnit(midpoint), exponent);
}

}  // namespace kobu
