/*
 * Merges the canvas's per-thread key buffers into one coloured picture.
 */
#include "preview/PreviewCanvas.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace preview {

PreviewImage PreviewCanvas::image(int width, int height, const PointPainter& painter) const {
    PreviewImage picture(width, height, painter.colour(KeyBuffer::kEmpty));
    // Rows are split among tasks; each task writes only its own rows.
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end(); ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t cell = std::size_t(y) * width + x;
                std::uint32_t key = KeyBuffer::kEmpty;
                for (const KeyBuffer& buffer : m_buffers) {
                    // The smallest key across buffers is what one buffer holding every point would
                    // keep; a cell no buffer drew stays kEmpty, the background.
                    key = std::min(key, buffer.at(cell));
                }
                picture.setPixel(x, y, painter.colour(key));
            }
        }
    });
    return picture;
}

}  // namespace preview
