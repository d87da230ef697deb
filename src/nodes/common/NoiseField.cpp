#include "nodes/common/NoiseField.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

namespace kobu {
namespace NoiseField {

namespace {

// The library keeps its gradient table private to its noise source; its installed header is
// included here the same way, so this file samples exactly the library's gradients. (<array>,
// which the header needs, is already included above.)
namespace library {
#include <KSeExpr/NoiseTables.h>
}  // namespace library

constexpr int kTurbulenceOctaves = 3;
constexpr double kTurbulenceLacunarity = 2.0;
constexpr double kTurbulenceGain = 0.5;
/// How far apart the fields of the components of a vector noise lie.
constexpr double kComponentOffset = 1000.0;
/// How far each turbulence octave's point moves after being scaled.
constexpr double kOctaveOffset = 1234.0;

/// The floor of `x`, with the lattice cell it names in `cell`. Out of the range of int, and
/// for NaN, the cell is INT_MIN, as the x86 conversion gives it (the noise there is NaN or
/// lies on a far lattice plane anyway). Truncating is much cheaper than std::floor without
/// SSE4.1, and gives the same value, signed zero included.
double floorWithCell(double x, int& cell) {
    if (!(x > -2147483648.0 && x < 2147483648.0)) {
        cell = INT_MIN;
        return std::floor(x);
    }
    int truncated = static_cast<int>(x);
    if (x < static_cast<double>(truncated)) {
        --truncated;
    }
    cell = truncated;
    return truncated == 0 && x == 0.0 ? x : static_cast<double>(truncated);
}

constexpr std::uint32_t kHashMultiplier = 1664525u;
constexpr std::uint32_t kHashIncrement = 1013904223u;

/// One step of the linear congruential blend of lattice coordinates. The corner's coordinate
/// is the cell plus 0 or 1, added in unsigned arithmetic: the cell may be INT_MAX, and the
/// wrapped sum is the bit pattern the blend uses either way.
std::uint32_t blend(std::uint32_t seed, int cell, int step) {
    const std::uint32_t coordinate =
        static_cast<std::uint32_t>(cell) + static_cast<std::uint32_t>(step);
    return seed * kHashMultiplier + coordinate + kHashIncrement;
}

/// The gradient row of a blended seed: the seed tempered, its third and first bytes mixed
/// into one.
std::uint32_t gradientRow(std::uint32_t seed) {
    seed ^= seed >> 11;
    seed ^= (seed << 7) & 0x9d2c5680u;
    seed ^= (seed << 15) & 0xefc60000u;
    seed ^= seed >> 18;
    return (((seed & 0xff0000u) >> 4) + (seed & 0xffu)) & 0xffu;
}

/// Perlin's quintic fade, 6t⁵ − 15t⁴ + 10t³, in the library's order of operations.
double fade(double t) {
    return t * t * t * (t * (6.0 * t - 15.0) + 10.0);
}

/// One component of the library's gradient noise at `p`: the dot products of the eight
/// surrounding lattice gradients with the offsets from their corners, blended by the fade of
/// the offset along x, then y, then z. Every sum and product is the library's, in its order,
/// so the result is bit for bit its own.
double gradientNoise(const double p[3]) {
    int cell[3];
    double below[3];
    double above[3];
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const double floored = floorWithCell(p[k], cell[k]);
        below[k] = p[k] - floored;
        above[k] = below[k] - 1.0;
    }
    // Corner c lies at cell + (c & 1, c >> 1 & 1, c >> 2 & 1); its seed blends x, then y, then
    // z. Unrolled, the corners share their blends of x and (x, y) and their hashes and products
    // interleave; as plain loops they cost half again.
    std::uint32_t seeds[8];
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
        const std::uint32_t x = blend(0u, cell[0], c & 1);
        const std::uint32_t xy = blend(x, cell[1], (c >> 1) & 1);
        seeds[c] = blend(xy, cell[2], c >> 2);
    }
    const double* offsets[2] = {below, above};
    double corner[8];
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
        const std::array<double, 3>& gradient = library::NOISE_TABLES<3>::g[gradientRow(seeds[c])];
        double value = 0.0;
        value += gradient[0] * offsets[c & 1][0];
        value += gradient[1] * offsets[(c >> 1) & 1][1];
        value += gradient[2] * offsets[c >> 2][2];
        corner[c] = value;
    }
#pragma GCC unroll 3
    for (int k = 0, stride = 1; k < 3; ++k, stride *= 2) {
        const double alpha = fade(below[k]);
        const double beta = 1.0 - alpha;
#pragma GCC unroll 4
        for (int c = 0; c < 8; c += 2 * stride) {
            corner[c] = beta * corner[c] + alpha * corner[c + stride];
        }
    }
    return corner[0];
}

/// The three components of the vector noise at `p`, each one's point the previous one's plus
/// the component offset (added step by step, as the library does).
Imath::V3d vectorNoiseAt(double p[3]) {
    Imath::V3d out;
    for (int component = 0; component < 3; ++component) {
        if (component > 0) {
            for (int k = 0; k < 3; ++k) {
                p[k] += kComponentOffset;
            }
        }
        out[component] = gradientNoise(p);
    }
    return out;
}

}  // namespace

Imath::V3d vectorNoise(const Imath::V3d& p) {
    double point[3] = {p.x, p.y, p.z};
    return vectorNoiseAt(point);
}

Imath::V3d vectorTurbulence(const Imath::V3d& p) {
    double octavePoint[3] = {p.x, p.y, p.z};
    Imath::V3d sum(0.0);
    double scale = 1.0;
    for (int octave = 0;; ++octave) {
        double point[3] = {octavePoint[0], octavePoint[1], octavePoint[2]};
        const Imath::V3d noise = vectorNoiseAt(point);
        for (int component = 0; component < 3; ++component) {
            sum[component] += std::fabs(noise[component]) * scale;
        }
        if (octave + 1 >= kTurbulenceOctaves) {
            return sum;
        }
        scale *= kTurbulenceGain;
        for (int k = 0; k < 3; ++k) {
            octavePoint[k] *= kTurbulenceLacunarity;
            octavePoint[k] += kOctaveOffset;
        }
    }
}

}  // namespace NoiseField
}  // namespace kobu
