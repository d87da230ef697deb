#include "preview/PreviewCamera.h"

#include <algorithm>
#include <cmath>

namespace preview {

namespace {

/// The direction from the centre towards the camera, and the picture's up direction.
void viewDirections(PreviewAxis axis, Imath::V3f& towardsCamera, Imath::V3f& up) {
    up = Imath::V3f(0, 1, 0);
    switch (axis) {
        case PreviewAxis::ThreeQuarter:
            towardsCamera = Imath::V3f(1.0f, 0.7f, 1.0f);
            break;
        case PreviewAxis::PlusX:
            towardsCamera = Imath::V3f(1, 0, 0);
            break;
        case PreviewAxis::MinusX:
            towardsCamera = Imath::V3f(-1, 0, 0);
            break;
        case PreviewAxis::PlusY:
            towardsCamera = Imath::V3f(0, 1, 0);
            up = Imath::V3f(0, 0, -1);
            break;
        case PreviewAxis::MinusY:
            towardsCamera = Imath::V3f(0, -1, 0);
            up = Imath::V3f(0, 0, 1);
            break;
        case PreviewAxis::PlusZ:
            towardsCamera = Imath::V3f(0, 0, 1);
            break;
        case PreviewAxis::MinusZ:
            towardsCamera = Imath::V3f(0, 0, -1);
            break;
    }
    towardsCamera.normalize();
}

}  // namespace

PreviewCamera::PreviewCamera(const Imath::Box3f& bounds, float largestRadius, const PreviewView& view) {
    const Imath::V3f centre = bounds.isEmpty() ? Imath::V3f(0.0f) : bounds.center();
    const float boxRadius = bounds.isEmpty() ? 0.0f : 0.5f * bounds.size().length();
    // A single point (or a flat patch of them seen edge on) still needs a scale to frame.
    const float sphereRadius = std::max(boxRadius + std::max(largestRadius, 0.0f), 1e-3f);

    Imath::V3f towardsCamera(1.0f, 0.7f, 1.0f);
    Imath::V3f up(0.0f, 1.0f, 0.0f);
    viewDirections(view.axis, towardsCamera, up);
    m_forward = -towardsCamera;
    m_right = m_forward.cross(up).normalized();
    m_up = m_right.cross(m_forward).normalized();

    const float halfVertical = 0.5f * kFieldOfViewDegrees * static_cast<float>(M_PI) / 180.0f;
    const float aspect = static_cast<float>(view.width) / static_cast<float>(view.height);
    const float halfHorizontal = std::atan(std::tan(halfVertical) * aspect);
    // A small margin keeps the outermost discs off the picture's edge.
    const float distance = 1.05f * sphereRadius / std::sin(std::min(halfVertical, halfHorizontal));

    m_eye = centre - m_forward * distance;
    m_focalPixels = 0.5f * static_cast<float>(view.height) / std::tan(halfVertical);
    m_centreX = 0.5f * static_cast<float>(view.width);
    m_centreY = 0.5f * static_cast<float>(view.height);
    m_nearDepth = distance - sphereRadius;
    m_farDepth = distance + sphereRadius;
    m_nearest = 1e-6f * distance;
}

}  // namespace preview
