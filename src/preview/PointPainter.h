#pragma once

#include <algorithm>
#include <cmath>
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
        float x, y, depth;
        // The framing left out the same points, so the camera frames exactly what is drawn.
        if (!m_camera.project(position, x, y, depth) ||
            !(std::abs(x) < kFarthestPixel && std::abs(y) < kFarthestPixel)) {
            return;
        }
        const float pixels = std::min(radius * m_camera.pixelsPerUnit(depth), kLargestDiscPixels);
        if (pixels >= kSinglePixelRadius) {
            paintDisc(x, y, pixels, depth, facing, keys);
            return;
        }
        // On the picture, the pixel under the centre is the truncated coordinates.
        if (!(x >= 0.0f && y >= 0.0f && x < float(keys.width()) && y < float(keys.height()))) {
            return;
        }
        const long cell = keys.cell(static_cast<int>(x), static_cast<int>(y));
        const std::uint64_t depthKey = KeyBuffer::depthKey(depth);
        // Most points of a dense groom are hidden: skip their shading, the costly part.
        if (!keys.hides(cell, depthKey)) {
            keys.keep(cell, depthKey | colourKey(facing, depth));
        }
    }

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
