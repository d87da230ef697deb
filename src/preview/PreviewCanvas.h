#pragma once

#include <tbb/enumerable_thread_specific.h>

#include "preview/KeyBuffer.h"
#include "preview/PointPainter.h"
#include "preview/PreviewImage.h"

namespace preview {

/// Where a preview is drawn: a key buffer per drawing thread, so that threads never share a
/// cell, combined into the picture at the end.
class PreviewCanvas {
public:
    PreviewCanvas(int width, int height) : m_buffers(KeyBuffer(width, height)) {}

    /// The calling thread's buffer.
    KeyBuffer& local() { return m_buffers.local(); }

    /// The picture of everything drawn, coloured by `painter`.
    PreviewImage image(int width, int height, const PointPainter& painter) const;

private:
    tbb::enumerable_thread_specific<KeyBuffer> m_buffers;
};

}  // namespace preview
