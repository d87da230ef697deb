#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <KSeExpr/ExprBuiltins.h>
#include <KSeExpr/Noise.h>
#include <gtest/gtest.h>

#include "nodes/common/NoiseField.h"

namespace {

const Imath::V3d kSamples[] = {{0.3, 1.7, 2.2}, {-4.25, 0.5, 13.0}, {100.1, -7.9, 0.0}};

double signedNoise(const Imath::V3d& p) {
    return KSeExpr::snoise(KSeExpr::Vec3d(p.x, p.y, p.z));
}

bool sameBits(double a, double b) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

}  // namespace

// Nodes and user expressions must see one field: the node's noise is the builtin `vnoise`.
TEST(NoiseField, VectorNoiseIsTheExpressionBuiltin) {
    for (const Imath::V3d& p : kSamples) {
        const KSeExpr::Vec3d builtin = KSeExpr::vnoise(KSeExpr::Vec3d(p.x, p.y, p.z));
        const Imath::V3d noise = kobu::NoiseField::vectorNoise(p);
        EXPECT_EQ(noise.x, builtin[0]);
        EXPECT_EQ(noise.y, builtin[1]);
        EXPECT_EQ(noise.z, builtin[2]);
    }
}

// The raw three-octave sum; component c samples each octave's point offset by 1000·c, and
// the first component is the scalar turbulence before the builtin's remapping.
TEST(NoiseField, VectorTurbulenceIsTheRawOctaveSum) {
    for (const Imath::V3d& p : kSamples) {
        const Imath::V3d turbulence = kobu::NoiseField::vectorTurbulence(p);
        for (int component = 0; component < 3; ++component) {
            Imath::V3d octave = p;
            double sum = 0.0;
            double weight = 1.0;
            for (int k = 0; k < 3; ++k) {
                sum += weight * std::abs(signedNoise(octave + Imath::V3d(1000.0 * component)));
                weight *= 0.5;
                octave = 2.0 * octave + Imath::V3d(1234.0);
            }
            EXPECT_NEAR(turbulence[component], sum, 1e-9) << "component " << component;
            EXPECT_GE(turbulence[component], 0.0);
        }
        const KSeExpr::Vec3d arguments[4] = {KSeExpr::Vec3d(p.x, p.y, p.z), KSeExpr::Vec3d(3.0),
                                             KSeExpr::Vec3d(2.0), KSeExpr::Vec3d(0.5)};
        const double remapped = KSeExpr::turbulence(4, arguments);
        EXPECT_NEAR(turbulence.x, 2.0 * remapped - 1.0, 1e-12);
    }
}

// The field is computed here, not by the library, so it must match the library's own templates
// bit for bit everywhere: across scales, on lattice planes, in both signs, and beyond the range
// of the lattice coordinates.
TEST(NoiseField, MatchesTheLibraryBitForBitOnManyPoints) {
    std::vector<Imath::V3d> points = {{0.0, 0.0, 0.0},
                                      {1.0, -1.0, 2.0},
                                      {-0.5, 0.5, -0.0},
                                      {3e9, -3e9, 1.25},
                                      {1e300, 2.5, -7.0},
                                      {0.999999999, 1e-9, -1e-9},
                                      {2147483647.5, 0.0, -2147483648.5}};
    std::mt19937_64 generator(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        // Scales from 10^-3 to 10^6, so both tiny fractions and large lattice indices occur.
        const double scale = std::pow(10.0, static_cast<double>(i % 10) - 3.0);
        points.emplace_back(scale * unit(generator), scale * unit(generator),
                            scale * unit(generator));
    }
    for (const Imath::V3d& p : points) {
        const double in[3] = {p.x, p.y, p.z};
        double noise[3];
        double turbulence[3];
        KSeExpr::Noise<3, 3, double>(in, noise);
        KSeExpr::FBM<3, 3, true, double>(in, turbulence, 3, 2.0, 0.5);
        const Imath::V3d ownNoise = kobu::NoiseField::vectorNoise(p);
        const Imath::V3d ownTurbulence = kobu::NoiseField::vectorTurbulence(p);
        for (int c = 0; c < 3; ++c) {
            ASSERT_TRUE(sameBits(ownNoise[c], noise[c]))
                << "noise " << c << " at " << p << ": " << ownNoise[c] << " vs " << noise[c];
            ASSERT_TRUE(sameBits(ownTurbulence[c], turbulence[c]))
                << "turbulence " << c << " at " << p;
        }
    }
}

// Non-finite points give NaN in every component, as the library's do.
TEST(NoiseField, NonFinitePointsGiveNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Imath::V3d& p :
         {Imath::V3d(inf, 0.0, 0.0), Imath::V3d(0.0, -inf, 0.0), Imath::V3d(0.0, 0.0, nan)}) {
        const double in[3] = {p.x, p.y, p.z};
        double noise[3];
        KSeExpr::Noise<3, 3, double>(in, noise);
        const Imath::V3d own = kobu::NoiseField::vectorNoise(p);
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(std::isnan(noise[c]));
            EXPECT_TRUE(std::isnan(own[c])) << "component " << c << " at " << p;
        }
    }
}
