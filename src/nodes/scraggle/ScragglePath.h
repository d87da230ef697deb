#pragma once

#include <cstddef>
#include <vector>

#include <ImathVec.h>

#include "geo/ScratchVector.h"
#include "nodes/common/FibreView.h"

namespace kobu::scraggle {

/// The scraggle values that may change from vertex to vertex.
struct ScraggleShape {
    float scraggle = 0.1f;
    float rootScraggle = 1.0f;
    float tipScraggle = 1.0f;
    float multiplier = 1.0f;
    /// How far the noise path advances per unit of fibre length.
    float frequency = 3.0f;
    /// Offset of the sample point across the path, in units of the frequency.
    float shift = 0.0f;
};

/// One fibre as the path sees it: its vertices and its rest pose.
struct ScraggleFibre : FibreView {
    /// Index of the fibre in its object: it places the fibre's path in the noise field.
    std::size_t index = 0;
    Imath::V3f restRoot{0.0f};
    Imath::V3f restNormal{0.0f};
};

/// Makes fibres kinky: each fibre walks a path through the vector noise field, starting at its
/// rest root and advancing along its rest normal by frequency × segment length per vertex, and
/// every vertex is pushed by the noise at its point of the path, with the part along the rest
/// normal removed and the rest turned to lie across the vertex's own segment. The root never
/// moves.
///
/// One instance per worker thread: it keeps the segment scratch of the last fibre.
class ScragglePath {
public:
    ScragglePath() = default;
    explicit ScragglePath(bool maintainLength) : m_maintainLength(maintainLength) {}

    /// Scraggles one fibre, scaled by `strength` (1 − draw × randomness), and returns its new
    /// length. `shapeAt(vertex)` gives the shape values at an object vertex index.
    template <typename ShapeAt>
    float apply(const ScraggleFibre& fibre, float strength, ShapeAt&& shapeAt);

private:
    /// Where fibre `index` starts its path: fibres 1000 apart in index share one.
    static Imath::V3f pathStart(const ScraggleFibre& fibre);
    /// The sideways push at sample point `x`: the noise there without its part along the
    /// rest normal, turned by the shortest rotation from `restDirection` (the unit rest
    /// normal) onto the segment's direction.
    static Imath::V3f pushAt(const Imath::V3f& x, const Imath::V3f& restNormal,
                             const Imath::V3f& restDirection, const Imath::V3f& segment,
                             float segmentLength);
    void captureSegments(const ScraggleFibre& fibre);
    float lengthOf(const ScraggleFibre& fibre) const;

    bool m_maintainLength = true;
    HX::ScratchVector<Imath::V3f> m_segments;
};

template <typename ShapeAt>
float ScragglePath::apply(const ScraggleFibre& fibre, float strength, ShapeAt&& shapeAt) {
    captureSegments(fibre);
    // The small offset keeps the shift direction defined for a zero rest normal.
    const Imath::V3f shiftDirection = (fibre.restNormal + Imath::V3f(0.01f)).normalized();
    const Imath::V3f restDirection = fibre.restNormal.normalized();
    Imath::V3f path = pathStart(fibre);
    Imath::V3f* p = fibre.positions;
    for (std::size_t j = 1; j < fibre.vertexCount; ++j) {
        const ScraggleShape shape = shapeAt(fibre.firstVertex + static_cast<int>(j));
        const float segmentLength = m_segments[j].length();
        path += shape.frequency * segmentLength * fibre.restNormal;
        const Imath::V3f sample = path + (shape.frequency * shape.shift) * shiftDirection;
        const float u = fibre.strandu[j];
        const float amplitude = ((1.0f - u) * shape.rootScraggle + u * shape.tipScraggle) *
                                shape.scraggle * strength * shape.multiplier;
        p[j] += amplitude *
                pushAt(sample, fibre.restNormal, restDirection, m_segments[j], segmentLength);
        if (m_maintainLength) {
            p[j] = p[j - 1] + segmentLength * (p[j] - p[j - 1]).normalized();
        }
    }
    return lengthOf(fibre);
}

}  // namespace kobu::scraggle
