#include "nodes/scraggle/ScragglePath.h"

#include <ImathQuat.h>

#include "nodes/common/NoiseField.h"

namespace kobu::scraggle {

namespace {
/// Spacing of neighbouring fibres' paths in the noise field, and how many fibres get their
/// own before the paths repeat.
constexpr float kPathSpacing = 100.0f;
constexpr std::size_t kDistinctPaths = 1000;
}  // namespace

Imath::V3f ScragglePath::pathStart(const ScraggleFibre& fibre) {
    const float offset = static_cast<float>(fibre.index % kDistinctPaths) * kPathSpacing;
    return fibre.restRoot + Imath::V3f(offset);
}

Imath::V3f ScragglePath::pushAt(const Imath::V3f& x, const Imath::V3f& restNormal,
                                const Imath::V3f& segment) {
    const Imath::V3d noise = NoiseField::vectorNoise(Imath::V3d(x));
    const Imath::V3f value(static_cast<float>(noise.x), static_cast<float>(noise.y),
                           static_cast<float>(noise.z));
    const Imath::V3f across = value - (value ^ restNormal) * restNormal;
    Imath::Quatf turn;
    turn.setRotation(restNormal, segment.normalized());
    return turn.rotateVector(across);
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
