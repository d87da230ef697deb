#include "nodes/motion/WindGust.h"

#include "nodes/common/NoiseField.h"

namespace kobu::motion {

namespace {
/// Keeps the sample point finite for a zero scale.
constexpr double kScaleEpsilon = 1.1920929e-7;
}  // namespace

WindGust WindGust::at(const Imath::V3f& root, float scale, float scaledTime) {
    const auto inverseScale =
        static_cast<float>(1.0 / (static_cast<double>(scale) + kScaleEpsilon));
    const Imath::V3f x = root * inverseScale + Imath::V3f(scaledTime);
    // The vector turbulence's first component is the scalar turbulence at the same point, so
    // one evaluation gives both.
    const Imath::V3d turbulence = NoiseField::vectorTurbulence(Imath::V3d(x));
    const Imath::V3d direction = turbulence.normalized();
    WindGust gust;
    gust.direction = Imath::V3f(static_cast<float>(direction.x), static_cast<float>(direction.y),
                                static_cast<float>(direction.z));
    gust.strength = static_cast<float>(turbulence.x);
    return gust;
}

}  // namespace kobu::motion
