#include "preview/PreviewCanvas.h"

namespace preview {

PreviewImage PreviewCanvas::image(int width, int height, const PointPainter& painter) const {
    KeyBuffer combined(width, height);
    for (const KeyBuffer& buffer : m_buffers) {
        combined.combine(buffer);
    }
    PreviewImage picture(width, height, painter.colour(KeyBuffer::kEmpty));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, painter.colour(combined.at(std::size_t(combined.cell(x, y)))));
        }
    }
    return picture;
}

}  // namespace preview
