#pragma once

#include <cmath>
#include <cstddef>
#include <optional>

#include <ImathQuat.h>
#include <ImathRandom.h>
#include <ImathVec.h>

#include "nodes/common/PartialTurn.h"

namespace kobu::direction {

/// Re-aims a fibre about its root: a roll turns it from the surface normal towards the side
/// (at right angles to the normal and the up vector), an inclination towards the up vector.
/// Roll and inclination 1 are quarter turns; negative values turn the other way.
///
/// Each vertex turns about the root by its own weight, so a constant weight turns the fibre
/// rigidly and a weight that varies along it reshapes it.
class RollAndInclination {
public:
    /// The fibre's strength Y: 1 without randomness (and no draw is taken), else
    /// draw · random + (1 − random) from one draw of `stream`.
    static float strength(float random, Imath::Rand32& stream);

    /// The re-aiming of one fibre by `roll` and `inclination` (already scaled by the
    /// strength); empty when there is nothing to turn towards (a normal that is zero or
    /// parallel to the up vector) or a value is not a finite number.
    static std::optional<RollAndInclination> plan(const Imath::V3f& normal, const Imath::V3f& up,
                                                  float roll, float inclination);

    /// The rotation of a vertex of weight `weight`: the inclination first, then the roll.
    Imath::Quatf rotation(float weight) const;

    /// Turns vertices 1 .. count − 1 of a fibre about its root, each by the weight
    /// `weightAt(j)` gives for it (asked once per vertex, in order). Vertices of weight 0
    /// stay where they are.
    template <typename WeightAt>
    void apply(Imath::V3f* points, std::size_t count, WeightAt&& weightAt) const;

private:
    RollAndInclination(const PartialTurn& roll, const PartialTurn& inclination, float rollAmount,
                       float inclinationAmount)
        : m_roll(roll),
          m_inclination(inclination),
          m_rollAmount(rollAmount),
          m_inclinationAmount(inclinationAmount) {}

    PartialTurn m_roll;
    PartialTurn m_inclination;
    float m_rollAmount;
    float m_inclinationAmount;
};

template <typename WeightAt>
void RollAndInclination::apply(Imath::V3f* points, std::size_t count, WeightAt&& weightAt) const {
    const Imath::V3f root = points[0];
    // Weights are mostly constant along a fibre: build each distinct rotation once.
    float lastWeight = 0.0f;
    Imath::Quatf turn;
    for (std::size_t j = 1; j < count; ++j) {
        const float weight = weightAt(j);
        if (weight == 0.0f || !std::isfinite(weight)) {
            continue;
        }
        if (weight != lastWeight) {
            turn = rotation(weight);
            lastWeight = weight;
        }
        points[j] = root + turn.rotateVector(points[j] - root);
    }
}

}  // namespace kobu::direction
