/*
 * Implements the fibre re-aiming: strength scales the user values, plan builds two partial turns
 * from the surface frame, and rotation combines them for one vertex weight, which apply calls per
 * vertex.
 */
#include "nodes/direction/RollAndInclination.h"

#include <cmath>

#include "nodes/common/TurnFrame.h"

namespace kobu::direction {

float RollAndInclination::strength(float random, Imath::Rand32& stream) {
    // The negated test also sends NaN to the no-randomness path, so no draw is taken.
    if (!(random > 0.0f)) {
        return 1.0f;
    }
    // With random 0.3 the result lies in [0.7, 1): a draw of 0.5 gives 0.85.
    return stream.nextf() * random + (1.0f - random);
}

std::optional<RollAndInclination> RollAndInclination::plan(const Imath::V3f& normal,
                                                           const Imath::V3f& up, float roll,
                                                           float inclination) {
    if (!std::isfinite(roll) || !std::isfinite(inclination)) {
        return std::nullopt;
    }
    const auto frame = TurnFrame::fromNormal(normal, up);
    if (!frame) {
        return std::nullopt;
    }
    // The sign picks the direction; only the magnitude goes into the amounts.
    const Imath::V3f side = roll < 0.0f ? -frame->side() : frame->side();
    const Imath::V3f forward = inclination < 0.0f ? -frame->forward() : frame->forward();
    return RollAndInclination(PartialTurn(frame->normal(), side),
                              PartialTurn(frame->normal(), forward), std::fabs(roll),
                              std::fabs(inclination));
}

Imath::Quatf RollAndInclination::rotation(float weight) const {
    return m_roll.at(m_rollAmount * weight) * m_inclination.at(m_inclinationAmount * weight);
}

}  // namespace kobu::direction
