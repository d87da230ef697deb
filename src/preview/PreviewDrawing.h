#pragma once

#include <string>

#include "preview/CloudStatistics.h"
#include "preview/PointPainter.h"
#include "preview/PreviewCamera.h"
#include "preview/PreviewCanvas.h"
#include "preview/PreviewImage.h"
#include "preview/PreviewView.h"

namespace preview {

/// A picture drawn in stages: framed by statistics known beforehand, painted on any threads
/// (possibly while other work goes on), then finished with its caption.
class PreviewDrawing {
public:
    /// The neutral grey behind the points.
    static constexpr Rgb kBackground{64, 64, 64};
    /// The caption's colours.
    static constexpr Rgb kCaptionColour{236, 236, 236};
    static constexpr Rgb kCaptionShadow{16, 16, 16};

    PreviewDrawing(const PreviewView& view, const CloudStatistics& statistics);
    PreviewDrawing(const PreviewDrawing&) = delete;
    PreviewDrawing& operator=(const PreviewDrawing&) = delete;

    /// False when there is nothing to frame, and so nothing to paint.
    bool framed() const { return m_framed; }
    const PointPainter& painter() const { return m_painter; }
    PreviewCanvas& canvas() { return m_canvas; }

    /// The picture of everything painted, with `caption` in the lower left.
    PreviewImage finish(const std::string& caption) const;

private:
    PreviewView m_view;
    bool m_framed;
    PreviewCamera m_camera;
    PointPainter m_painter;
    PreviewCanvas m_canvas;
};

}  // namespace preview
