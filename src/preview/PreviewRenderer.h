#pragma once

#include <string>

#include "preview/CloudStatistics.h"
#include "preview/PreviewImage.h"
#include "preview/PreviewView.h"

namespace ptc {
class PlyPointCloudReader;
}

namespace preview {

/// Draws a point cloud as a picture: a perspective view framing the cloud's bounds, each point
/// a disc of its radius facing the camera, shaded from its normal by a key light from the
/// upper left and faded towards the background with depth, with a caption in the lower left.
///
/// Points are drawn in parallel into a depth buffer whose cells keep the smallest (depth,
/// colour) key, so the picture is the same whatever the thread count and point order.
class PreviewRenderer {
public:
    /// The neutral grey behind the points.
    static constexpr Rgb kBackground{64, 64, 64};
    /// The caption's colours.
    static constexpr Rgb kCaptionColour{236, 236, 236};
    static constexpr Rgb kCaptionShadow{16, 16, 16};
    /// Discs are drawn at most this many pixels across their radius, so a cloud of huge
    /// radii still previews in a moment.
    static constexpr float kLargestDiscPixels = 24.0f;

    explicit PreviewRenderer(const PreviewView& view) : m_view(view) {}

    /// The picture of the usable points of `cloud`, framed by `statistics`, with `caption`.
    PreviewImage render(const ptc::PlyPointCloudReader& cloud, const CloudStatistics& statistics,
                        const std::string& caption) const;

private:
    PreviewView m_view;
};

}  // namespace preview
