#pragma once

namespace kobu {

/// The bias curve that shapes attraction along a fibre: `midpoint`^(log(u) / log(0.5)), so
/// u = 0.5 maps to `midpoint`, u = 1 to 1, and u → 0 to 0. A midpoint of 0.5 leaves u as it is;
/// a larger one reaches the tip value earlier, a smaller one later.
///
/// The logarithm is taken in float, divided by log(0.5) in double and rounded to float, and the
/// power is taken in float, so that grooms shape exactly alike wherever they are evaluated.
/// Both arguments are clamped to [0, 1] (NaN counts as 0): outside that range the power of a
/// negative midpoint, or of 0 to a negative exponent, would turn a whole fibre into NaN or
/// infinity.
float biasCurve(float u, float midpoint);

}  // namespace kobu
