/*
 * Shared size checks for the format readers. A size is refused first when it is larger than an
 * image may hold, then when its pixels would exceed the memory budget, each refusal logged with
 * the file's path. allocateWindow derives the size from an inclusive box before giving the image
 * its window.
 */
#include "image/ImageFormat.h"

#include <boost/format.hpp>

#include "geo/Log.h"
#include "geo/MemoryBudget.h"
#include "image/Image.h"

namespace HX {

ImageFormat::~ImageFormat() = default;

bool ImageFormat::checkSize(std::int64_t width, std::int64_t height, const std::string& path,
                            std::size_t bytesPerPixel) {
    // This runs first, so the byte count below is only computed for a size that an image may hold.
    if (!Image::isReadableSize(width, height)) {
        logError((boost::format("%1% has an image window of %2% x %3% pixels, more than an image "
                                "may hold.") %
                  path % width % height)
                     .str());
        return false;
    }
    // The window is declared by the file; its pixels are allocated only if memory holds them.
    if (!fitsInMemory(std::uint64_t(width * height) * bytesPerPixel)) {
        reportBeyondMemory(width, height, path);
        return false;
    }
    return true;
}

void ImageFormat::reportBeyondMemory(std::int64_t width, std::int64_t height,
                                     const std::string& path) {
    logError((boost::format("%1% has an image window of %2% x %3% pixels, more than the memory "
                            "available (%4% bytes).") %
              path % width % height % memoryLimit())
                 .str());
}

bool ImageFormat::allocateWindow(Image& image, const Imath::Box2i& window,
                                 const std::string& path) {
    // Box2i bounds are inclusive, hence the +1; for example min.x 0 and max.x 99 give 100.
    // Widening to 64 bits first keeps extreme bounds from overflowing int.
    const std::int64_t width = std::int64_t(window.max.x) - window.min.x + 1;
    const std::int64_t height = std::int64_t(window.max.y) - window.min.y + 1;
    // The window is set only after the check passes. For example, a 100 x 50 window at the default
    // 16 bytes per pixel asks for 80000 bytes.
    return checkSize(width, height, path) && image.setWindow(window);
}

}  // namespace HX
