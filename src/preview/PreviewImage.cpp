#include "preview/PreviewImage.h"

#include <cstdlib>

#include <lodepng.h>
#include <zlib.h>

#include "ptc/ReplaceFile.h"

namespace preview {

namespace {

// zlib's fastest level compresses a preview several times quicker than the PNG library's own
// deflate. The PNG library frees the result, so it is allocated with malloc.
unsigned fastZlib(unsigned char** out, std::size_t* outSize, const unsigned char* in,
                  std::size_t inSize, const LodePNGCompressSettings*) {
    uLongf size = compressBound(static_cast<uLong>(inSize));
    auto* buffer = static_cast<unsigned char*>(std::malloc(size));
    if (!buffer) {
        return 83;  // the PNG library's code for a failed allocation
    }
    if (compress2(buffer, &size, in, static_cast<uLong>(inSize), Z_BEST_SPEED) != Z_OK) {
        std::free(buffer);
        return 111;  // its code for a failed compression
    }
    *out = buffer;
    *outSize = size;
    return 0;
}

}  // namespace

PreviewImage::PreviewImage(int width, int height, Rgb fill)
    : m_width(width), m_height(height), m_rgb(static_cast<std::size_t>(width) * height * 3) {
    for (std::size_t at = 0; at < m_rgb.size(); at += 3) {
        m_rgb[at] = fill.r;
        m_rgb[at + 1] = fill.g;
        m_rgb[at + 2] = fill.b;
    }
}

Rgb PreviewImage::pixel(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * m_width + x) * 3;
    return {m_rgb[at], m_rgb[at + 1], m_rgb[at + 2]};
}

void PreviewImage::setPixel(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return;
    }
    const std::size_t at = (static_cast<std::size_t>(y) * m_width + x) * 3;
    m_rgb[at] = colour.r;
    m_rgb[at + 1] = colour.g;
    m_rgb[at + 2] = colour.b;
}

std::string PreviewImage::writePng(const std::string& path) const {
    std::vector<unsigned char> png;
    lodepng::State state;
    state.info_raw.colortype = LCT_RGB;
    state.info_png.color.colortype = LCT_RGB;
    state.encoder.auto_convert = 0;
    // A preview is looked at once: a quick compression is worth a somewhat larger file.
    state.encoder.filter_strategy = LFS_ZERO;
    state.encoder.zlibsettings.custom_zlib = fastZlib;
    const unsigned failed = lodepng::encode(png, m_rgb, static_cast<unsigned>(m_width),
                                            static_cast<unsigned>(m_height), state);
    if (failed) {
        return std::string("cannot encode the preview: ") + lodepng_error_text(failed);
    }
    return ptc::replaceFile(path, png.data(), png.size());
}

}  // namespace preview
