#pragma once

#include <ImathVec.h>

namespace kobu {

/// The expression library's noise fields, so that nodes sample exactly what a user's `vnoise`
/// and `vturbulence` see, without the cost of an expression per sample. Computed here from the
/// library's own gradient table, bit for bit equal to its templates and cheaper than a call
/// into it. All functions are pure and thread-safe.
namespace NoiseField {

/// Signed gradient noise at `p`, `p` + (1000, 1000, 1000) and `p` + (2000, 2000, 2000): the
/// library's `vnoise`. Each component lies in about [−1, 1].
Imath::V3d vectorNoise(const Imath::V3d& p);

/// Turbulence of 3 octaves, lacunarity 2 and gain 0.5 per component: the raw sum of
/// 0.5^k·|noise| over the octaves, each octave's point twice the previous one plus 1234 in
/// every coordinate; component c samples each octave's point offset by 1000·c, the library's
/// `vturbulence`. Every component is
/// non-negative, and the first is the scalar turbulence at `p` (unlike the library's scalar
/// `turbulence`, which remaps the sum to 0.5·sum + 0.5).
Imath::V3d vectorTurbulence(const Imath::V3d& p);

}  // namespace NoiseField
}  // namespace kobu
