#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include <ImathRandom.h>
#include <ImathVec.h>

#include "geo/ScratchVector.h"
#include "nodes/common/FibreView.h"
#include "nodes/common/CurveFrames.h"

namespace kobu::curl {

/// The curl values that may change from vertex to vertex.
struct CurlShape {
    float curl = 0.1f;
    float rootCurl = 1.0f;
    float tipCurl = 1.0f;
    /// Arc length per full turn.
    float wavelength = 1.0f;
    /// Scales of the two axes of the ellipse: across the fibre (u) and along its normal (v).
    float uScale = 1.0f;
    float vScale = 1.0f;
};

/// How much the three per-fibre draws may vary a fibre's curl, each at most 1.
struct CurlRandomness {
    float amplitude = 0.0f;
    float phase = 0.0f;
    float wavelength = 0.0f;
};

/// One fibre's draws, scaled by the randomness.
struct CurlVariation {
    /// Fraction by which the amplitude is reduced, in [0, amplitude randomness).
    float amplitudeReduction = 0.0f;
    /// Phase offset in turns.
    float phase = 0.0f;
    /// Relative change of the wavelength, in [−randomness, randomness).
    float wavelengthShift = 0.0f;
};

/// One fibre as the helix sees it: its vertices and its normal, the side its frame starts
/// from.
struct CurlFibre : FibreView {
    Imath::V3f normal{0.0f};
};

/// Winds fibres into helices about their own centre lines: each vertex moves on an ellipse in
/// the plane normal to the fibre, its phase advancing one full turn per wavelength of arc
/// length, its amplitude blended from root to tip. The root never moves.
///
/// One instance per worker thread: it keeps the frame and segment scratch of the last fibre.
class CurlHelix {
public:
    CurlHelix() = default;
    CurlHelix(CurlRandomness randomness, bool maintainLength, int trimmedEnds);

    /// The fibre's three draws, in order: amplitude, phase, wavelength.
    CurlVariation draw(Imath::Rand32& random) const;

    /// Curls one fibre. `shapeAt(vertex)` gives the shape values at an object vertex index.
    /// A vertex whose wavelength (after the fibre's shift) is 0 keeps its position.
    template <typename ShapeAt>
    void apply(const CurlFibre& fibre, const CurlVariation& variation, ShapeAt&& shapeAt);

private:
    /// Captures the fibre's incoming segment lengths and frames; false when it has no frame.
    bool capture(const CurlFibre& fibre);
    /// The offset of a vertex at arc length `s` for the phase angle `theta`.
    Imath::V3f offsetAt(float s, float theta, float amplitude, const CurlShape& shape) const;

    CurlRandomness m_randomness;
    bool m_maintainLength = false;
    /// Vertices left out of the frame at each end of a fibre.
    int m_trimmedEnds = 0;
    CurveFrames m_frames;
    HX::ScratchVector<float> m_segmentLengths;
};

template <typename ShapeAt>
void CurlHelix::apply(const CurlFibre& fibre, const CurlVariation& variation, ShapeAt&& shapeAt) {
    if (fibre.vertexCount < 2 || !capture(fibre)) {
        return;
    }
    const float reduction = 1.0f - variation.amplitudeReduction;
    Imath::V3f* p = fibre.positions;
    float s = 0.0f;
    for (std::size_t j = 1; j < fibre.vertexCount; ++j) {
        const int vertex = fibre.firstVertex + static_cast<int>(j);
        const CurlShape shape = shapeAt(vertex);
        const float wavelength = shape.wavelength - shape.wavelength * variation.wavelengthShift;
        const float b = m_segmentLengths[j];
        s += b;
        const float u = fibre.strandu[j];
        const float amplitude =
            ((1.0f - u) * shape.rootCurl + u * shape.tipCurl) * shape.curl * reduction;
        // A zero wavelength has no phase; the vertex keeps its place.
        if (wavelength != 0.0f) {
            const double turns = static_cast<double>(s) / static_cast<double>(wavelength) +
                                 static_cast<double>(variation.phase);
            const auto theta = static_cast<float>(turns * 2.0 * M_PI);
            p[j] += offsetAt(s, theta, amplitude, shape);
        }
        if (m_maintainLength) {
            p[j] = p[j - 1] + b * (p[j] - p[j - 1]).normalized();
        }
    }
}

}  // namespace kobu::curl
