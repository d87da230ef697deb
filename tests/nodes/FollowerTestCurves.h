#pragma once

// Small hand-made curves for the tests of the guide, clumping and comb nodes and their
// followers.

#include <memory>
#include <vector>

#include <ImathVec.h>

#include "GeometryBuilders.h"
#include "strands/hxKobuStrandSystem.h"

namespace kobu_test {

/// `count` points from `start`, `step` apart.
inline std::vector<Imath::V3f> straight(const Imath::V3f& start, const Imath::V3f& step,
                                        int count) {
    std::vector<Imath::V3f> points;
    for (int k = 0; k < count; ++k) {
        points.push_back(start + static_cast<float>(k) * step);
    }
    return points;
}

/// A strand system (a groom) of the given curves, all with normal +z.
inline std::shared_ptr<hxKobuStrandSystem> strandSystem(
    const std::vector<std::vector<Imath::V3f>>& curves) {
    StrandsBuilder builder("strands");
    for (const auto& curve : curves) {
        builder.curve(curve);
    }
    return std::make_shared<hxKobuStrandSystem>(*builder.build(), 0);
}

/// The lengths of a polyline's segments.
inline std::vector<float> segmentLengths(const std::vector<Imath::V3f>& points) {
    std::vector<float> lengths;
    for (std::size_t k = 1; k < points.size(); ++k) {
        lengths.push_back((points[k] - points[k - 1]).length());
    }
    return lengths;
}

}  // namespace kobu_test
