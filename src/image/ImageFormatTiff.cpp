#include "image/ImageFormatTiff.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <boost/format.hpp>
#include <tiffio.h>

#include "geo/Log.h"
#include "image/Image.h"

namespace HX {

namespace {

using TiffFile = std::unique_ptr<TIFF, decltype(&TIFFClose)>;
using TiffOpenOptions = std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)>;

constexpr std::array<char, 4> kBigEndianMagic = {'M', 'M', 0x00, 0x2A};
constexpr std::array<char, 4> kLittleEndianMagic = {'I', 'I', 0x2A, 0x00};

/// libtiff hands its messages over as printf formats with their arguments; the text is sized
/// before it is written, so no message is ever cut or overruns a buffer.
std::string formatLibraryMessage(const char* format, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) {
        return format;
    }
    std::vector<char> text(std::size_t(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    return std::string(text.data(), std::size_t(length));
}

int logLibraryError(TIFF*, void*, const char*, const char* format, va_list arguments) {
    logError(formatLibraryMessage(format, arguments));
    return 1;  // handled: the library's default handler would print to the error stream too
}

int ignoreLibraryWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

TiffFile openForReading(const std::string& path) {
    const TiffOpenOptions options(TIFFOpenOptionsAlloc(), &TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &logLibraryError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &ignoreLibraryWarning, nullptr);
    return TiffFile(TIFFOpenExt(path.c_str(), "r", options.get()), &TIFFClose);
}

void reportError(const char* message, const std::string& path) {
    logError((boost::format(message) % path).str());
}

/// The image size and how the samples of a row lie in the file.
struct SampleLayout {
    std::uint32_t width = 0;
    std::uint32_t length = 0;
    std::uint16_t samplesPerPixel = 0;
    std::uint16_t bitsPerSample = 0;
    bool separatePlanes = false;

    /// Scanlines per row: one, or one per sample plane.
    int planes() const { return separatePlanes ? samplesPerPixel : 1; }
    /// Samples per pixel within one scanline.
    int samplesPerScanlinePixel() const { return separatePlanes ? 1 : samplesPerPixel; }
    std::size_t bytesPerScanline() const {
        return std::size_t(width) * std::size_t(samplesPerScanlinePixel()) * (bitsPerSample / 8);
    }
    /// Sample `index` of a scanline: 8-bit samples scaled to [0, 1], 32-bit ones as floats.
    float sample(const std::vector<unsigned char>& scanline, std::size_t index) const {
        if (bitsPerSample == 8) {
            return scanline[index] / 255.0f;
        }
        float value = 0.0f;
        std::memcpy(&value, scanline.data() + index * sizeof(float), sizeof(float));
        return value;
    }
};

/// Reads the size and sample tags and checks that they describe a layout this reader handles.
bool readLayout(TIFF* tiff, const std::string& path, SampleLayout& layout) {
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.length)) {
        reportError("Unable to read width and height tags from %1%.", path);
        return false;
    }
    std::uint16_t planarConfiguration = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planarConfiguration);
    if (layout.samplesPerPixel != 3 && layout.samplesPerPixel != 4) {
        reportError("%1% has an unsupported number channels, only RGB and RGBA are supported.",
                    path);
        return false;
    }
    if (layout.bitsPerSample != 8 && layout.bitsPerSample != 32) {
        reportError(
            "%1% has an unsupported number of bits per sample, only 8 and 32 are supported.", path);
        return false;
    }
    layout.separatePlanes = planarConfiguration == PLANARCONFIG_SEPARATE;
    return true;
}

/// Reads every scanline into the image's rows, which the caller has sized to the file.
bool readScanlines(TIFF* tiff, const std::string& path, const SampleLayout& layout, Image& image) {
    // Never smaller than what the library writes nor than what the loop below reads.
    std::vector<unsigned char> scanline(
        std::max<std::size_t>(layout.bytesPerScanline(), std::size_t(TIFFScanlineSize64(tiff))));
    const int stride = layout.samplesPerScanlinePixel();
    // Plane by plane, each from its first row to its last: compressed strips decode only in
    // file order, and separate planes are stored one after the other.
    for (int plane = 0; plane < layout.planes(); ++plane) {
        for (int y = 0; y < image.height(); ++y) {
            Image::Pixel* row = image.row(y);
            if (TIFFReadScanline(tiff, scanline.data(), std::uint32_t(y), std::uint16_t(plane)) <
                0) {
                logError((boost::format("Unable to read row %1% of %2%.") % y % path).str());
                return false;
            }
            for (int x = 0; x < image.width(); ++x) {
                for (int s = 0; s < stride; ++s) {
                    row[x][plane + s] = layout.sample(scanline, std::size_t(x) * stride + s);
                }
            }
        }
    }
    return true;
}

}  // namespace

bool ImageFormatTiff::probe(const std::string& path) const {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::array<char, 4> magic{};
    file.read(magic.data(), magic.size());
    if (file.gcount() < std::streamsize(magic.size())) {
        reportError("%1% is too small to be valid.", path);
        return false;
    }
    return magic == kBigEndianMagic || magic == kLittleEndianMagic;
}

bool ImageFormatTiff::read(const std::string& path, Image& image) const {
    const TiffFile tiff = openForReading(path);
    if (!tiff) {
        reportError("Unable to open %1%.", path);
        return false;
    }
    if (TIFFIsTiled(tiff.get())) {
        reportError("%1% is tiled, this currently isn't supported.", path);
        return false;
    }
    SampleLayout layout;
    if (!readLayout(tiff.get(), path, layout) || !checkSize(layout.width, layout.length, path)) {
        return false;
    }
    const Imath::Box2i window(Imath::V2i(0, 0),
                              Imath::V2i(int(layout.width) - 1, int(layout.length) - 1));
    return allocateWindow(image, window, path) && readScanlines(tiff.get(), path, layout, image);
}

}  // namespace HX
