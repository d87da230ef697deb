#include "nodes/scraggle/ScragglePath.h"

#include <ImathQuat.h>

#include "nodes/common/NoiseField.h"

namespace kobu::scraggle {

namespace {
/// Spacing of neighbouring fibres' paths in the noise field, and how many fibres get their
/// own before the paths repeat.
constexpr float kPathSpacing = 100.0f;
constexpr std::size_t kDistinctPaths = 1000;
/// Below this, 1 + cos of the turn is too small for the closed form: such nearly opposite
/// directions take the quaternion route.
constexpr float kNearlyOpposite = 1e-4f;
}  // namespace

Imath::V3f ScragglePath::pathStart(const ScraggleFibre& fibre) {
    const float offset = static_cast<float>(fibre.index % kDistinctPaths) * kPathSpacing;
    return fibre.restRoot + Imath::V3f(offset);
}

Imath::V3f ScragglePath::pushAt(const Imath::V3f& x, const Imath::V3f& restNormal,
                                const Imath::V3f& restDirection, const Imath::V3f& segment,
                                float segmentLength) {
    const Imath::V3d noise = NoiseField::vectorNoise(Imath::V3d(x));
    const Imath::V3f value(static_cast<float>(noise.x), static_cast<float>(noise.y),
                           static_cast<float>(noise.z));
    const Imath::V3f across = value - (value ^ restNormal) * restNormal;
    // No rest normal gives no direction to turn from, and no push; a zero segment gives no
    // direction to turn to, and the push stays as it is.
    if (restDirection == Imath::V3f(0.0f)) {
        return Imath::V3f(0.0f);
    }
    if (segmentLength == 0.0f) {
        return across;
    }
    const Imath::V3f direction = segment / segmentLength;
    const float cosine = restDirection ^ direction;
    if (1.0f + cosine < kNearlyOpposite) {
        Imath::Quatf turn;
        turn.setRotation(restDirection, direction);
        return turn.rotateVector(across);
    }
    // Rodrigues' formula with the unnormalised axis w = from × to, |w| = sin, w·w = 1 − cos²:
    // one cross product instead of building and applying a quaternion per vertex.
    const Imath::V3f axis = restDirection % direction;
    return across * cosine + (axis % across) + axis * ((axis ^ across) / (1.0f + cosine));
}

void ScragglePath::captureSegments(const ScraggleFibre& fibre) {
    const Imath::V3f* p = fibre.positions;
    m_segments.resize(fibre.vertexCount);
    for (std::size_t j = 1; j < fibre.vertexCount; ++j) {
        m_segments[j] = p[j] - p[j - 1];
    }
}

float ScragglePath::lengthOf(const ScraggleFibre& fibre) const {
    const Imath::V3f* p = fibre.positions;
    float length = 0.0f;
    for (std::size_t j = 1; j < fibre.vertexCount; ++j) {
        length += (p[j] - p[j - 1]).length();
    }
    return length;
}

}  // namespace kobu::scraggle
