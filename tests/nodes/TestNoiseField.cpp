#include <cmath>

#include <KSeExpr/ExprBuiltins.h>
#include <gtest/gtest.h>

#include "nodes/common/NoiseField.h"

namespace {

const Imath::V3d kSamples[] = {{0.3, 1.7, 2.2}, {-4.25, 0.5, 13.0}, {100.1, -7.9, 0.0}};

double signedNoise(const Imath::V3d& p) {
    return KSeExpr::snoise(KSeExpr::Vec3d(p.x, p.y, p.z));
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
