/*
 * Gives CurlHelix its per-fibre draws and the two steps its templated apply relies on. capture
 * measures the fibre's segments and builds its frames. offsetAt turns a phase angle into a point
 * on the ellipse in those frames. capture must run first for each fibre, because both steps read
 * the same scratch.
 */
#include "nodes/curl/CurlHelix.h"

#include <algorithm>

namespace kobu::curl {

CurlHelix::CurlHelix(CurlRandomness randomness, bool maintainLength, int trimmedEnds)
    : m_randomness(randomness),
      m_maintainLength(maintainLength),
      m_trimmedEnds(std::max(trimmedEnds, 0)) {}

CurlVariation CurlHelix::draw(Imath::Rand32& random) const {
    CurlVariation variation;
    variation.amplitudeReduction = random.nextf() * m_randomness.amplitude;
    variation.phase = random.nextf() * m_randomness.phase;
    // Maps a draw in [0, 1) onto [−1, 1) before scaling: with randomness 0.2, a draw of 0.25 gives
    // a shift of −0.1.
    variation.wavelengthShift = (2.0f * random.nextf() - 1.0f) * m_randomness.wavelength;
    return variation;
}

bool CurlHelix::capture(const CurlFibre& fibre) {
    const Imath::V3f* p = fibre.positions;
    m_segmentLengths.resize(fibre.vertexCount);
    // The root has no incoming segment; entry j is the length from vertex j − 1 to vertex j.
    m_segmentLengths[0] = 0.0f;
    for (std::size_t j = 1; j < fibre.vertexCount; ++j) {
        m_segmentLengths[j] = (p[j] - p[j - 1]).length();
    }
    // Trimmed ends shape only the frame; the helix still runs over every vertex.
    const auto trimmed = static_cast<std::size_t>(m_trimmedEnds);
    const std::size_t framed =
        fibre.vertexCount > 2 * trimmed ? fibre.vertexCount - 2 * trimmed : 0;
    return m_frames.build(p + trimmed, framed, fibre.normal);
}

Imath::V3f CurlHelix::offsetAt(float s, float theta, float amplitude,
                               const CurlShape& shape) const {
    const Imath::V3f tangent = m_frames.tangentAt(s);
    const Imath::V3f normal = m_frames.normalAt(s);
    // At theta 0 the offset points along this binormal, scaled by uScale.
    const Imath::V3f binormal = tangent % normal;
    return amplitude *
           (shape.uScale * std::cos(theta) * binormal + shape.vScale * std::sin(theta) * normal);
}

}  // namespace kobu::curl
