#pragma once

#include <cstddef>

#include <ImathVec.h>

namespace preview {

/// A run of consecutive points as the exporter holds them (the points of one or more fibres):
/// `count` positions, and their radii, each `radiusScale` times `widths[i]`, or `radius` for
/// all without widths.
struct PointRun {
    const Imath::V3f* positions;
    const float* widths;
    float radiusScale;
    float radius;
    std::size_t count;

    float radiusAt(std::size_t i) const { return widths ? radiusScale * widths[i] : radius; }
};

}  // namespace preview
