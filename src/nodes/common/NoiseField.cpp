#include "nodes/common/NoiseField.h"

#include <KSeExpr/Noise.h>

namespace kobu {
namespace NoiseField {

namespace {
constexpr int kTurbulenceOctaves = 3;
constexpr double kTurbulenceLacunarity = 2.0;
constexpr double kTurbulenceGain = 0.5;
}  // namespace

Imath::V3d vectorNoise(const Imath::V3d& p) {
    // The templates beneath the builtins: same field as `vnoise`, without the builtin's
    // argument packing.
    const double in[3] = {p.x, p.y, p.z};
    double out[3];
    KSeExpr::Noise<3, 3, double>(in, out);
    return Imath::V3d(out[0], out[1], out[2]);
}

Imath::V3d vectorTurbulence(const Imath::V3d& p) {
    const double in[3] = {p.x, p.y, p.z};
    double out[3];
    KSeExpr::FBM<3, 3, true, double>(in, out, kTurbulenceOctaves, kTurbulenceLacunarity,
                                     kTurbulenceGain);
    return Imath::V3d(out[0], out[1], out[2]);
}

}  // namespace NoiseField
}  // namespace kobu
