#include "nodes/common/TurnFrame.h"

#include <cmath>

namespace kobu {

namespace {

bool isFinite(const Imath::V3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// The unit vector along `v`, or nothing when `v` has no usable direction. The squared
/// length is checked rather than the length so that a vector whose square underflows is
/// refused instead of normalised into garbage.
std::optional<Imath::V3f> direction(const Imath::V3f& v) {
    const float squared = v.length2();
    if (!(squared > 0.0f) || !std::isfinite(squared)) {
        return std::nullopt;
    }
    return v / std::sqrt(squared);
}

}  // namespace

std::optional<TurnFrame> TurnFrame::fromNormal(const Imath::V3f& normal, const Imath::V3f& up) {
    if (!isFinite(normal) || !isFinite(up)) {
        return std::nullopt;
    }
    const auto unitNormal = direction(normal);
    const auto unitUp = direction(up);
    if (!unitNormal || !unitUp) {
        return std::nullopt;
    }
    const auto side = direction(unitNormal->cross(*unitUp));
    if (!side) {
        return std::nullopt;
    }
    const auto forward = direction(side->cross(*unitNormal));
    if (!forward) {
        return std::nullopt;
    }
    return TurnFrame(*unitNormal, *side, *forward);
}

}  // namespace kobu
