#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include <ImathMatrix.h>
#include <ImathVec.h>

#include "geo/ScratchVector.h"
#include "nodes/common/FibreView.h"
#include "nodes/motion/WindGust.h"

namespace kobu::motion {

/// The wind values that may change from vertex to vertex.
struct WindShape {
    /// Overall strength of the push.
    float motion = 0.1f;
    float wind = 1.0f;
    /// Unit wind direction (zero for none).
    Imath::V3f direction{1.0f, 0.0f, 0.0f};
    /// Share of the gust direction in the wind direction, from 0 to 1.
    float spread = 0.0f;
    /// Exponent of the root-to-tip profile strandu^falloff.
    float falloff = 2.0f;
};

/// One fibre with its pose: a vertex p is in the current pose at (p − root)·rotation + root +
/// offset.
struct WindFibre : FibreView {
    Imath::M33f rotation;
    Imath::V3f offset{0.0f};
};

/// Pushes fibres by the wind in their current pose, so that the wind blows in world
/// orientation: each segment turns towards its direction plus the wind vector, keeps its
/// length, and carries the rest of the fibre with it. The root never moves.
///
/// One instance per worker thread: it keeps the posed-fibre scratch of the last fibre.
class WindPush {
public:
    /// Blows on one fibre. `shapeAt(vertex)` gives the wind values at an object vertex index.
    template <typename ShapeAt>
    void apply(const WindFibre& fibre, const WindGust& gust, ShapeAt&& shapeAt);

private:
    /// Takes the fibre into its current pose, into the scratch.
    void pose(const WindFibre& fibre);
    /// Writes the posed scratch back into the fibre's reference pose.
    void unpose(const WindFibre& fibre) const;

    HX::ScratchVector<Imath::V3f> m_posed;
    HX::ScratchVector<Imath::V3f> m_segments;
};

template <typename ShapeAt>
void WindPush::apply(const WindFibre& fibre, const WindGust& gust, ShapeAt&& shapeAt) {
    if (fibre.vertexCount < 2) {
        return;
    }
    pose(fibre);
    for (std::size_t j = 1; j < fibre.vertexCount; ++j) {
        const WindShape shape = shapeAt(fibre.firstVertex + static_cast<int>(j));
        const float profile = std::pow(fibre.strandu[j], shape.falloff);
        const Imath::V3f blowing =
            (1.0f - shape.spread) * shape.direction + shape.spread * gust.direction;
        Imath::V3f wind = gust.strength * shape.motion * profile * shape.wind * blowing;
        // A negative falloff at strandu 0 gives an infinite profile; such a segment stays
        // as it is rather than spreading NaN along the fibre.
        if (!std::isfinite(wind.x) || !std::isfinite(wind.y) || !std::isfinite(wind.z)) {
            wind = Imath::V3f(0.0f);
        }
        // Every earlier segment moved the rest of the fibre rigidly, so the segment still has
        // its incoming direction when its own turn comes.
        const Imath::V3f& segment = m_segments[j];
        m_posed[j] = m_posed[j - 1] + segment.length() * (segment + wind).normalized();
    }
    unpose(fibre);
}

}  // namespace kobu::motion
