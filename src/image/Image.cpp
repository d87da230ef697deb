#include "image/Image.h"

#include <algorithm>
#include <cmath>

#include <boost/filesystem/operations.hpp>
#include <boost/format.hpp>

#include "geo/ExpandVariables.h"
#include "geo/Log.h"
#include "image/ImageFormat.h"
#include "image/ImageFormatRegistry.h"

namespace HX {

static_assert(sizeof(Image::Pixel) == kImagePixelBytes, "an image pixel is four floats");

namespace {

std::int64_t extent(int min, int max) {
    return std::max<std::int64_t>(0, std::int64_t(max) - min + 1);
}

/// The extension without its dot, empty when there is none.
std::string extensionOf(const boost::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

/// The format that claims the file's extension and confirms its content, or null after
/// reporting why there is none.
ImageFormat::Ptr findFormat(const boost::filesystem::path& path) {
    const std::string shownPath = path.string();
    boost::system::error_code error;
    if (!boost::filesystem::exists(path, error)) {
        logError((boost::format("%1% does not exist!") % shownPath).str());
        return nullptr;
    }
    const std::string extension = extensionOf(path);
    if (extension.empty()) {
        logError((boost::format("%1% has no extension, this will make it hard to determine file "
                                "type.") %
                  shownPath)
                     .str());
        return nullptr;
    }
    ImageFormat::Ptr format = ImageFormatRegistry::global().create(extension);
    if (format && !format->probe(shownPath)) {
        logError(
            (boost::format("%1% doesn't appear to a %2%.") % shownPath % format->name()).str());
        format.reset();
    }
    if (!format) {
        logError(
            (boost::format("%1% doesn't appear to be a supported file format.") % shownPath).str());
    }
    return format;
}

/// The column or row that a fraction in (-1, 1) of an extent of `size` pixels falls on,
/// relative to the window's first one; truncated towards zero, so small negative fractions
/// still land on the first pixel.
std::int64_t nearestOffset(std::int64_t size, float fraction) {
    return static_cast<std::int64_t>(static_cast<float>(size) * fraction);
}

}  // namespace

Image::Image() = default;

Image::Image(const std::string& path) {
    read(path);
}

bool Image::read(const std::string& path) {
    clearPixels();
    m_loaded = false;
    m_modificationTime = 0;
    ImageFormatRegistry::global().registerBuiltinFormats();

    m_path = expandVariables(path);
    const ImageFormat::Ptr format = findFormat(m_path);
    if (!format) {
        m_path.clear();
        return false;
    }
    if (!format->read(m_path.string(), *this)) {
        // Whatever a failed reader left behind is not an image anyone may sample.
        clearPixels();
        return false;
    }
    boost::system::error_code error;
    m_modificationTime = boost::filesystem::last_write_time(m_path, error);
    m_loaded = true;
    return true;
}

const Image::Pixel* Image::row(int y) const {
    const std::ptrdiff_t offset = rowOffset(y);
    return offset < 0 ? nullptr : m_pixels.data() + offset;
}

Image::Pixel* Image::row(int y) {
    const std::ptrdiff_t offset = rowOffset(y);
    return offset < 0 ? nullptr : m_pixels.data() + offset;
}

std::ptrdiff_t Image::rowOffset(int y) const {
    if (y < m_window.min.y || y > m_window.max.y) {
        return -1;
    }
    return std::ptrdiff_t(y - m_window.min.y) * m_width;
}

Image::Pixel Image::sampleNearest(float u, float v) const {
    const Pixel none(0.0f, 0.0f, 0.0f, 0.0f);
    const float fu = std::fmod(u, 1.0f);
    const float fv = std::fmod(v, 1.0f);
    if (!m_loaded || std::isnan(fu) || std::isnan(fv)) {
        return none;
    }
    const std::int64_t column = nearestOffset(m_width, fu);
    const std::int64_t rowIndex = nearestOffset(m_height, fv);
    if (column < 0 || column >= m_width || rowIndex < 0 || rowIndex >= m_height) {
        return none;
    }
    return m_pixels[std::size_t(rowIndex) * std::size_t(m_width) + std::size_t(column)];
}

bool Image::isReadableSize(std::int64_t width, std::int64_t height) {
    // Each factor is bounded first so that the product cannot overflow.
    return width <= kMaxPixelCount && height <= kMaxPixelCount && width * height <= kMaxPixelCount;
}

bool Image::setWindow(const Imath::Box2i& window) {
    clearPixels();
    const std::int64_t width = extent(window.min.x, window.max.x);
    const std::int64_t height = extent(window.min.y, window.max.y);
    if (!isReadableSize(width, height)) {
        return false;
    }
    m_window = window;
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_pixels.assign(std::size_t(width * height), Pixel(0.0f, 0.0f, 0.0f, 0.0f));
    return true;
}

void Image::clearPixels() {
    m_window.makeEmpty();
    m_width = 0;
    m_height = 0;
    m_pixels.clear();
    m_pixels.shrink_to_fit();
}

}  // namespace HX
