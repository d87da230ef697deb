#pragma once

#include <cstddef>
#include <vector>

#include <ImathVec.h>

namespace kobu::blend {

/// Moves the vertices of one fibre towards the vertices of the same index in a target point
/// array, each by its own blend factor reduced by the fibre's random draw:
/// t = blend · (1 − draw · randomShare), p = t · target + (1 − t) · p.
class FibreBlend {
public:
    /// The random share as the node uses it: `blendRandom` capped at 1, not clamped below
    /// (a negative share pushes every fibre past its blend factor).
    static float randomShare(float blendRandom);

    /// The blend of a fibre whose random draw is `draw` in [0, 1).
    FibreBlend(float randomShare, float draw) : m_reduction(1.0f - draw * randomShare) {}

    /// The blend factor t of a vertex whose blend value is `blend`.
    float factor(float blend) const { return blend * m_reduction; }

    /// Blends the `count` vertices of `points` starting at index `first` (the root included)
    /// towards the target's vertices of the same indices, by the factor of `blendAt(v)` for
    /// each vertex index v (asked once per vertex, in order). Vertices beyond the end of the
    /// target have nothing to blend towards and stay where they are.
    template <typename BlendAt>
    void apply(Imath::V3f* points, std::size_t first, std::size_t count,
               const std::vector<Imath::V3f>& target, BlendAt&& blendAt) const;

private:
    float m_reduction;
};

template <typename BlendAt>
void FibreBlend::apply(Imath::V3f* points, std::size_t first, std::size_t count,
                       const std::vector<Imath::V3f>& target, BlendAt&& blendAt) const {
    for (std::size_t v = first; v < first + count && v < target.size(); ++v) {
        const float t = factor(blendAt(v));
        points[v] = target[v] * t + points[v] * (1.0f - t);
    }
}

}  // namespace kobu::blend
