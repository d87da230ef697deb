/*
 * Joins a camera, painter and canvas for one picture, then finishes it with a caption.
 */
#include "preview/PreviewDrawing.h"

#include "preview/PreviewCaption.h"

namespace preview {

// m_painter keeps a reference to m_camera, which is why m_camera is declared, and so built, before
// it.
PreviewDrawing::PreviewDrawing(const PreviewView& view, const CloudStatistics& statistics)
    : m_view(view),
      m_framed(!statistics.bounds.isEmpty()),
      m_camera(statistics.bounds, statistics.largestRadius, view),
      m_painter(m_camera, kBackground),
      m_canvas(view.width, view.height) {}

PreviewImage PreviewDrawing::finish(const std::string& caption) const {
    PreviewImage image = m_canvas.image(m_view.width, m_view.height, m_painter);
    PreviewCaption(caption).draw(image, kCaptionColour, kCaptionShadow);
    return image;
}

}  // namespace preview
