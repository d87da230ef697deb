/*
 * Draws one fibre's spread: a signed amount from a single draw and, only when that amount is not
 * 0, a rotation towards a random upward direction carried into the fibre's pose.
 */
#include "nodes/guide/GuideSpread.h"

#include <cmath>

#include <ImathVec.h>

namespace kobu::guide {

GuideSpread GuideSpread::draw(Imath::Rand32& random, float spread,
                              const Imath::M33f& poseRotation) {
    GuideSpread result;
    result.m_draw = random.nextf();
    // r = 0.75 with spread 0.4 gives f = 0.2; r = 0.5 gives exactly 0, so no direction is drawn.
    result.m_amount = static_cast<float>((2.0 * static_cast<double>(result.m_draw) - 1.0) * spread);
    if (result.m_amount != 0.0f) {
        const auto direction = Imath::hollowSphereRand<Imath::V3f>(random);
        const Imath::V3f upper(direction.x, std::abs(direction.y), direction.z);
        Imath::Quatf towards;
        towards.setRotation(Imath::V3f(0.0f, 1.0f, 0.0f), upper * poseRotation);
        result.m_rotation = Imath::slerp(Imath::Quatf(), towards, result.m_amount);
    }
    return result;
}

}  // namespace kobu::guide
