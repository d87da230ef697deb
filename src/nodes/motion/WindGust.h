#pragma once

#include <ImathVec.h>

namespace kobu::motion {

/// The turbulent part of the wind at one fibre's root: a gust direction and a gust strength,
/// both from the turbulence field sampled at the root scaled by 1 / `scale` and moved along
/// (1, 1, 1) by the scaled time.
struct WindGust {
    /// Unit direction of the vector turbulence (zero where it is zero); every component is
    /// non-negative.
    Imath::V3f direction{0.0f};
    /// The scalar turbulence, non-negative.
    float strength = 0.0f;

    /// The gust at unposed root `root`.
    static WindGust at(const Imath::V3f& root, float scale, float scaledTime);
};

}  // namespace kobu::motion
