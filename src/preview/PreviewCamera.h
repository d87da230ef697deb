#pragma once

#include <ImathBox.h>
#include <ImathVec.h>

#include "preview/PreviewView.h"

namespace preview {

/// A perspective camera that frames a box: it looks at the box's centre from the view's side,
/// just far enough away that the box's corners (grown by the largest point radius) fit the
/// picture in both directions.
class PreviewCamera {
public:
    /// The vertical field of view, in degrees.
    static constexpr float kFieldOfViewDegrees = 30.0f;
    /// The share of the picture's half-width and half-height the box may fill.
    static constexpr float kFrameFill = 0.92f;

    PreviewCamera(const Imath::Box3f& bounds, float largestRadius, const PreviewView& view);

    /// Projects `position` to picture coordinates (pixels, y down) and its depth along the
    /// view; false when it lies at or behind the camera.
    bool project(const Imath::V3f& position, float& x, float& y, float& depth) const {
        const Imath::V3f offset = position - m_eye;
        depth = offset.dot(m_forward);
        if (!(depth > m_nearest)) {
            return false;
        }
        const float scale = m_focalPixels / depth;
        x = m_centreX + offset.dot(m_right) * scale;
        y = m_centreY - offset.dot(m_up) * scale;
        return true;
    }

    /// How many pixels one unit of length spans at `depth`.
    float pixelsPerUnit(float depth) const { return m_focalPixels / depth; }

    /// The depth range of the framed sphere, for depth cueing.
    float nearDepth() const { return m_nearDepth; }
    float farDepth() const { return m_farDepth; }

    /// The camera's position, and the values `project` works with.
    const Imath::V3f& eye() const { return m_eye; }
    float focalPixels() const { return m_focalPixels; }
    float centreX() const { return m_centreX; }
    float centreY() const { return m_centreY; }
    /// Nearer than this depth a point counts as behind the camera.
    float nearest() const { return m_nearest; }

    /// The unit axes of the view in world space.
    const Imath::V3f& right() const { return m_right; }
    const Imath::V3f& up() const { return m_up; }
    const Imath::V3f& forward() const { return m_forward; }

private:
    Imath::V3f m_eye;
    Imath::V3f m_right;
    Imath::V3f m_up;
    Imath::V3f m_forward;
    float m_focalPixels = 1.0f;
    float m_centreX = 0.0f;
    float m_centreY = 0.0f;
    float m_nearDepth = 0.0f;
    float m_farDepth = 1.0f;
    float m_nearest = 0.0f;
};

}  // namespace preview
