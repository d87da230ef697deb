#include "preview/PreviewCanvas.h"

namespace preview {

PreviewImage PreviewCanvas::image(int width, int height, Rgb background) const {
    KeyBuffer combined(width, height);
    for (const KeyBuffer& buffer : m_buffers) {
        combined.combine(buffer);
    }
    PreviewImage picture(width, height, background);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, combined.colour(std::size_t(combined.cell(x, y)), background));
        }
    }
    return picture;
}

}  // namespace preview
