/*
 * Reads PNG files with lodepng into one buffer of 8-bit RGBA and discards it after use. A probe
 * decodes the whole file and a read decodes it again. The read checks the size, gives the image a
 * window at the origin and scales each byte to [0, 1]. Decoder errors and exceptions are logged
 * and turned into false.
 */
#include "image/ImageFormatPNG.h"

#include <exception>
#include <vector>

#include <boost/format.hpp>
#include <lodepng.h>

#include "geo/Log.h"
#include "image/Image.h"

namespace HX {

namespace {

/// An image decoded to rows of 8-bit RGBA, first row first.
struct DecodedPng {
    std::vector<unsigned char> bytes;
    unsigned width = 0;
    unsigned height = 0;
};

// Exceptions thrown while decoding, such as failed allocations, are caught here, so none leaves
// probe or read.
bool decode(const std::string& path, DecodedPng& decoded) {
    unsigned error = 0;
    try {
        error = lodepng::decode(decoded.bytes, decoded.width, decoded.height, path);
    } catch (const std::exception& exception) {
        logError(exception.what());
        return false;
    }
    if (error != 0) {
        logError((boost::format("Error reading %1%, lodepng says: %2%.") % path %
                  lodepng_error_text(error))
                     .str());
        return false;
    }
    return true;
}

}  // namespace

bool ImageFormatPNG::probe(const std::string& path) const {
    DecodedPng decoded;
    return decode(path, decoded);
}

bool ImageFormatPNG::read(const std::string& path, Image& image) const {
    DecodedPng decoded;
    // The decoded size is checked before the window is built from it.
    if (!decode(path, decoded) || !checkSize(decoded.width, decoded.height, path)) {
        return false;
    }
    // The window runs from (0, 0) to (width - 1, height - 1); for example, 640 x 480 gives a
    // maximum of (639, 479).
    const Imath::Box2i window(Imath::V2i(0, 0),
                              Imath::V2i(int(decoded.width) - 1, int(decoded.height) - 1));
    if (!allocateWindow(image, window, path)) {
        return false;
    }
    // The bytes lie four per pixel, row after row, matching the image's rows. For example, (255,
    // 128, 0, 255) becomes (1, about 0.502, 0, 1).
    const unsigned char* source = decoded.bytes.data();
    for (int y = 0; y < image.height(); ++y) {
        Image::Pixel* row = image.row(y);
        for (int x = 0; x < image.width(); ++x, source += 4) {
            row[x] = Image::Pixel(source[0], source[1], source[2], source[3]) / 255.0f;
        }
    }
    return true;
}

}  // namespace HX
