#pragma once

#include <functional>
#include <string>

#include "preview/CloudStatistics.h"
#include "preview/PointPainter.h"
#include "preview/PreviewCanvas.h"
#include "preview/PreviewDrawing.h"
#include "preview/PreviewImage.h"
#include "preview/PreviewView.h"

namespace ptc {
class PlyPointCloudReader;
}

namespace preview {

/// Draws points as a picture in one go: a perspective view framing their bounds, each point a
/// disc of its radius facing the camera, shaded from its normal by a key light from the upper
/// left and faded towards the background with depth, with a caption in the lower left.
///
/// Points are drawn in parallel, each thread into a depth buffer of its own whose cells keep
/// the smallest (depth, colour) key, so the picture is the same whatever the thread count and
/// point order.
class PreviewRenderer {
public:
    static constexpr Rgb kBackground = PreviewDrawing::kBackground;
    static constexpr Rgb kCaptionColour = PreviewDrawing::kCaptionColour;
    static constexpr Rgb kCaptionShadow = PreviewDrawing::kCaptionShadow;

    /// Draws every point with the painter, on any threads, each into its thread's buffer of
    /// the canvas.
    using DrawPoints = std::function<void(const PointPainter& painter, PreviewCanvas& canvas)>;

    explicit PreviewRenderer(const PreviewView& view) : m_view(view) {}

    /// The picture of the points `draw` paints, framed by their `statistics`, with `caption`.
    PreviewImage render(const CloudStatistics& statistics, const std::string& caption,
                        const DrawPoints& draw) const;

    /// The picture of the usable points of `cloud`, framed by `statistics`, with `caption`.
    PreviewImage render(const ptc::PlyPointCloudReader& cloud, const CloudStatistics& statistics,
                        const std::string& caption) const;

private:
    PreviewView m_view;
};

}  // namespace preview
