#pragma once

#include <cstddef>
#include <optional>

#include <ImathVec.h>

#include "nodes/common/PartialTurn.h"

namespace kobu::bend {

/// The per-fibre values a bend is planned from, as the node evaluates them for the fibre.
struct BendValues {
    /// Strength: |bend| quarter turns over a fibre lying wholly inside [start, end].
    float bend = 0.0f;
    /// The share of the strength left to the fibre's random draw (0 none, 1 all of it).
    float bendRandom = 0.0f;
    /// The fibre's random draw in [0, 1).
    float draw = 0.0f;
    /// Turn of the bend direction about the normal, in half turns (−1 to 1).
    float direction = 0.0f;
    /// Bend backwards, away from the up vector.
    bool reversed = false;
    /// The strandu range whose segments turn.
    float start = 0.0f;
    float end = 1.0f;
    Imath::V3f normal;
    Imath::V3f up;
};

/// Curves a fibre like a bent wire: every segment whose end lies inside a strandu range turns
/// the rest of the fibre about its own start point, by a share of the whole bend equal to
/// its share of the fibre's length.
///
/// The whole bend is `amount` quarter turns from the surface normal towards the up vector
/// (laid into the plane normal to the normal and turned about the normal by the direction
/// value). All segment turns share one axis, so the turns add up: over a fibre lying wholly in
/// the range they come to exactly `amount` × 90 degrees.
class ProgressiveBend {
public:
    /// |bend · (draw · bendRandom + (1 − bendRandom))|: the fibre's bend in quarter turns.
    static float amount(float bend, float bendRandom, float draw);

    /// The bend of one fibre; empty when there is nothing to bend towards (a normal that is
    /// zero or parallel to the up vector) or a value is not a finite number.
    static std::optional<ProgressiveBend> plan(const BendValues& values);

    /// The fibre's bend in quarter turns.
    float amount() const { return m_amount; }

    /// Bends the `count` points of a fibre whose strandu values are `strandu` and whose
    /// stored length is `length`. The root never moves. A fibre whose length is not a
    /// positive finite number is left as it is: its segments have no share of it to turn by.
    void apply(Imath::V3f* points, const float* strandu, std::size_t count, float length) const;

private:
    ProgressiveBend(const PartialTurn& quarterTurn, float amount, float start, float end)
        : m_quarterTurn(quarterTurn), m_amount(amount), m_start(start), m_end(end) {}

    PartialTurn m_quarterTurn;
    float m_amount;
    float m_start;
    float m_end;
};

}  // namespace kobu::bend
