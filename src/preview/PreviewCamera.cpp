/*
 * Builds a perspective camera that frames a box: it takes view and up directions from the
 * requested axis, builds a right, up and forward frame, sets the focal length from the picture
 * height, then moves the eye back until every corner, grown by the largest radius, fits the frame
 * fill. Near and far depths bracket the box's bounding sphere.
 */
#include "preview/PreviewCamera.h"

#include <algorithm>
#include <cmath>

namespace preview {

namespace {

/// The direction from the centre towards the camera, and the picture's up direction.
void viewDirections(PreviewAxis axis, Imath::V3f& towardsCamera, Imath::V3f& up) {
    // Y is up for every view except those along the Y axis, where it would be parallel to the view
    // and right, its cross product, would vanish; those use Z.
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

PreviewCamera::PreviewCamera(const Imath::Box3f& bounds, float largestRadius,
                             const PreviewView& view) {
    // An empty box becomes a zero-size box at the origin, so centre and size stay defined.
    const Imath::Box3f box = bounds.isEmpty() ? Imath::Box3f(Imath::V3f(0.0f)) : bounds;
    const Imath::V3f centre = box.center();
    const float radius = std::max(largestRadius, 0.0f);
    // A single point still needs a scale to frame.
    const float sphereRadius = std::max(0.5f * box.size().length() + radius, 1e-3f);

    Imath::V3f towardsCamera(1.0f, 0.7f, 1.0f);
    Imath::V3f up(0.0f, 1.0f, 0.0f);
    viewDirections(view.axis, towardsCamera, up);
    m_forward = -towardsCamera;
    m_right = m_forward.cross(up).normalized();
    m_up = m_right.cross(m_forward).normalized();

    const float halfVertical = 0.5f * kFieldOfViewDegrees * static_cast<float>(M_PI) / 180.0f;
    // For a picture 600 pixels high: half of 30 degrees is 15, tan 15° ≈ 0.268, so the focal
    // length is about 300 / 0.268 ≈ 1120 pixels.
    m_focalPixels = 0.5f * static_cast<float>(view.height) / std::tan(halfVertical);
    m_centreX = 0.5f * static_cast<float>(view.width);
    m_centreY = 0.5f * static_cast<float>(view.height);

    // The nearest distance from which every corner of the box, grown by the radius, lands
    // inside the picture with a small margin; never inside the box's bounding sphere.
    const float reachX = kFrameFill * m_centreX / m_focalPixels;
    const float reachY = kFrameFill * m_centreY / m_focalPixels;
    float distance = 1.05f * sphereRadius;
    for (int corner = 0; corner < 8; ++corner) {
        const Imath::V3f offset =
            Imath::V3f(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                       corner & 4 ? box.max.z : box.min.z) -
            centre;
        const float along = offset.dot(m_forward);
        // A corner lands at depth distance + along, so it fits when (lateral + radius) / (distance
        // + along) <= reach, that is distance >= (lateral + radius) / reach − along.
        distance = std::max({distance, (std::abs(offset.dot(m_right)) + radius) / reachX - along,
                             (std::abs(offset.dot(m_up)) + radius) / reachY - along});
    }
    m_eye = centre - m_forward * distance;
    m_nearDepth = distance - sphereRadius;
    m_farDepth = distance + sphereRadius;
    // Scales with the distance, so a point at or behind the eye is rejected whatever the scene's
    // size.
    m_nearest = 1e-6f * distance;
}

}  // namespace preview
