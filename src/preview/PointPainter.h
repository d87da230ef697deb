#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <ImathVec.h>

#include "preview/KeyBuffer.h"
#include "preview/PreviewCamera.h"

namespace preview {

/// Projects, shades and draws points into a key buffer: each point a disc of its radius facing
/// the camera, lit by a key light from the upper left and faded towards the background with
/// depth. Holds no state of its own drawing, so one painter serves every thread.
class PointPainter {
public:
    /// Discs are drawn at most this many pixels across their radius, so a cloud of huge radii
    /// still previews in a moment.
    static constexpr float kLargestDiscPixels = 24.0f;

    PointPainter(const PreviewCamera& camera, Rgb background);

    /// How much a point of normal `normal` faces the light, from 0 to 1: the part of shading
    /// that the depth does not change, which points sharing a normal share.
    float facing(const Imath::V3f& normal) const;

    /// Draws a point of `radius` (not negative) at `position`, shaded from its `facing`.
    void paint(const Imath::V3f& position, float radius, float facing, KeyBuffer& keys) const {
        paintFibre({&position, nullptr, 1.0f, radius, 1}, facing, keys);
    }

    /// The points of one fibre: `count` positions, and their radii, each `radiusScale` times
    /// `widths[i]`, or `radius` for all without widths.
    struct FibrePoints {
        const Imath::V3f* positions;
        const float* widths;
        float radiusScale;
        float radius;
        std::size_t count;
    };
    /// Paints the points of a fibre, all shaded from the same `facing`. A point whose position
    /// is not finite, or whose radius is negative or not finite, is left out.
    void paintFibre(const FibrePoints& points, float facing, KeyBuffer& keys) const;

private:
    /// Below this radius a disc is the one pixel under its centre.
    static constexpr float kSinglePixelRadius = 0.75f;
    /// Framed points land on the picture; this only keeps rounding far from integer overflow.
    static constexpr float kFarthestPixel = 1e6f;

    /// The colour bits of a key: the lit base colour faded towards the background with depth.
    std::uint64_t colourKey(float facing, float depth) const;
    void paintDisc(float x, float y, float pixels, float depth, float facing,
                   KeyBuffer& keys) const;

    const PreviewCamera& m_camera;
    Rgb m_background;
    Imath::V3f m_light;
};

}  // namespace preview
