#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <ImathVec.h>

#include "preview/PointRun.h"
#include "preview/KeyBuffer.h"
#include "preview/PointProjector.h"
#include "preview/PreviewCamera.h"
#include "preview/PreviewImage.h"

namespace preview {

/// Projects and draws points into a key buffer, and colours what the buffer kept: each point a
/// disc of its radius facing the camera, lit by a key light from the upper left and faded
/// towards the background with depth. Holds no state of its own drawing, so one painter serves
/// every thread.
class PointPainter {
public:
    PointPainter(const PreviewCamera& camera, Rgb background);

    /// How much a point of normal `normal` faces the light, in KeyBuffer::kLightLevels levels:
    /// the part of shading that the depth does not change, which points sharing a normal share.
    std::uint32_t light(const Imath::V3f& normal) const;

    /// A light that leaves a point out of the picture.
    static constexpr std::uint32_t kLeftOut = KeyBuffer::kLightLevels;

    /// Draws a point of `radius` (not negative) at `position`, lit at `light`.
    void paint(const Imath::V3f& position, float radius, std::uint32_t light,
               KeyBuffer& keys) const {
        paint({&position, nullptr, 1.0f, radius, 1}, &light, keys);
    }

    /// Paints a run of points, point i lit at `lights[i]` or left out where that is kLeftOut.
    /// A point whose position is not finite, or whose radius is negative or not finite, is left
    /// out too.
    void paint(const PointRun& points, const std::uint32_t* lights, KeyBuffer& keys) const;

    /// The colour of a key kept by a buffer: the lit base colour faded towards the background
    /// with depth, or the background where nothing was drawn.
    Rgb colour(std::uint32_t key) const;

private:
    /// Below this radius a disc is the one pixel under its centre.
    static constexpr float kSinglePixelRadius = 0.75f;
    /// Framed points land on the picture; this only keeps rounding far from integer overflow.
    static constexpr float kFarthestPixel = 1e6f;

    /// Draws the disc of `radius` pixels centred on (x, y), whose cells lie in `square`.
    static void paintDisc(float x, float y, float radius, const PixelArea& square,
                          std::uint32_t key, KeyBuffer& keys);

    const PreviewCamera& m_camera;
    PointProjector m_projector;
    Rgb m_background;
    Imath::V3f m_lightDirection;
    /// The base colour at each level of light, before the depth fades it.
    std::array<std::array<float, 3>, KeyBuffer::kLightLevels> m_litColours;
};

}  // namespace preview
